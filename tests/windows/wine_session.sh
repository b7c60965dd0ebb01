# A configurator session typed into a real terminal (tmux), key by key (sourced by wine_e2e.sh).
# Under Wine the keys reach wallmake.exe through the Windows console (ReadConsoleInputW): the
# same path as a sysop's keyboard on Windows.

# session_start SOCKET DIR COMMAND...: COMMAND in an 80x25 tmux terminal, in DIR; its exit status
# goes to DIR/.status.
session_start() {
  local socket=$1 dir=$2; shift 2
  local command
  printf -v command '%q ' "$@"
  env -u TMUX LC_ALL=C.UTF-8 tmux -u -L "$socket" -f /dev/null new-session -d -s main -x 80 -y 25 \
    "cd $(printf %q "$dir") && TERM=xterm-256color LANG=C.UTF-8 $command; echo \$? >.status; sleep 600"
  env -u TMUX tmux -L "$socket" set-option -g status off >/dev/null
}

session_end() { env -u TMUX tmux -L "$1" kill-server >/dev/null 2>&1 || true; }

session_screen() { env -u TMUX LC_ALL=C.UTF-8 tmux -u -L "$1" capture-pane -p -t main; }

# session_answer SOCKET ROW PROMPT KEYS...: waits (up to 30 s) until PROMPT stands at column 5 of
# ROW with the cursor right after it, then types KEYS and Enter. Each of KEYS is a tmux key name
# (BSpace, Escape, C-c) or, after "=", text typed as it is.
session_answer() {
  local socket=$1 row=$2 prompt=$3; shift 3
  local want="$((4 + ${#prompt})),$((row - 1))" line cursor
  for ((i = 0; i < 300; i++)); do
    line=$(session_screen "$socket" | sed -n "${row}p")
    cursor=$(env -u TMUX tmux -L "$socket" display -p -t main '#{cursor_x},#{cursor_y}')
    if [[ "${line:4:${#prompt}}" == "$prompt" && "$cursor" == "$want" ]]; then
      local key
      for key in "$@"; do
        if [[ "$key" == =* ]]; then
          env -u TMUX tmux -L "$socket" send-keys -t main -l "${key#=}"
        else
          env -u TMUX tmux -L "$socket" send-keys -t main "$key"
        fi
      done
      env -u TMUX tmux -L "$socket" send-keys -t main Enter
      return 0
    fi
    sleep 0.1
  done
  echo "not asked: \"$prompt\" on row $row; the screen:"
  session_screen "$socket"
  return 1
}

# session_wait_shown SOCKET ROW TEXT: waits (up to 30 s) until TEXT stands at column 5 of ROW.
session_wait_shown() {
  local line
  for ((i = 0; i < 300; i++)); do
    line=$(session_screen "$1" | sed -n "${2}p")
    [[ "${line:4:${#3}}" == "$3" ]] && return 0
    sleep 0.1
  done
  return 1
}

# session_wait_exit SOCKET DIR: waits (up to 30 s) for the program's exit status.
session_wait_exit() {
  for ((i = 0; i < 300; i++)); do
    [[ -s "$2/.status" ]] && return 0
    sleep 0.1
  done
  return 1
}

# type_session SOCKET: the keys of a whole session: the configuration (with a Backspace and an
# Esc on the way), a random set of two choices and a by-day set, then Quit.
type_session() {
  local s=$1 choice="                           Enter Choice:"
  local ansi="Enter the path to the ansi screen or NONE if none "
  local ascii="Enter the path to the ascii screen or NONE if none "
  local rip="Enter the path to the rip screen or NONE if none "
  session_answer "$s" 15 "$choice" 1 &&
    session_answer "$s" 12 "   Enter the Sysop's Name " "=Bobx" BSpace &&
    session_answer "$s" 13 "   Enter the Board's Name " "=junk" Escape "=My BBS" &&
    session_answer "$s" 14 "   Path to Tribbs Display Directory " '=display\' &&
    session_answer "$s" 15 "$choice" 2 &&
    session_answer "$s" 12 "   Enter Screen Name with out extension " =LOGON &&
    session_answer "$s" 13 "   <R>andom or <B>y the day of the week " r &&
    session_answer "$s" 12 "How many screens do you want to have " 2 &&
    session_answer "$s" 13 "$ansi" '=art\logon1.ans' &&
    session_answer "$s" 14 "$ascii" '=art\logon1.asc' &&
    session_answer "$s" 15 "$rip" =none &&
    session_answer "$s" 13 "$ansi" '=art\logon2.ans' &&
    session_answer "$s" 14 "$ascii" =None &&
    session_answer "$s" 15 "$rip" '=art\logon2.rip' &&
    session_answer "$s" 15 "<A>nother or <Q>uit " a &&
    session_answer "$s" 12 "   Enter Screen Name with out extension " =NEWS &&
    session_answer "$s" 13 "   <R>andom or <B>y the day of the week " B || return 1
  local day
  for day in Sunday Monday Tuesday Wednesday Thursday Friday Saturday; do
    session_answer "$s" 12 "Path to ansi screen for $day " "=art\\news-${day:0:3}.ans" &&
      session_answer "$s" 13 "Path to ascii screen for $day " =none &&
      session_answer "$s" 14 "Path to rip screen for $day " =none || return 1
  done
  session_answer "$s" 15 "<A>nother or <Q>uit " q &&
    session_answer "$s" 15 "$choice" 3
}

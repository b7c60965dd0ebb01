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

# session_answer SOCKET ROW PROMPT TEXT: waits (up to 30 s) until PROMPT stands at column 5 of ROW
# with the cursor right after it, then types TEXT (tmux key names, one argument each) and Enter.
session_answer() {
  local socket=$1 row=$2 prompt=$3; shift 3
  local want="$((4 + ${#prompt})),$((row - 1))" line cursor
  for ((i = 0; i < 300; i++)); do
    line=$(session_screen "$socket" | sed -n "${row}p")
    cursor=$(env -u TMUX tmux -L "$socket" display -p -t main '#{cursor_x},#{cursor_y}')
    if [[ "${line:4:${#prompt}}" == "$prompt" && "$cursor" == "$want" ]]; then
      (($# > 0)) && env -u TMUX tmux -L "$socket" send-keys -t main "$@"
      env -u TMUX tmux -L "$socket" send-keys -t main Enter
      return 0
    fi
    sleep 0.1
  done
  echo "not asked: \"$prompt\" on row $row; the screen:"
  session_screen "$socket"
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
    session_answer "$s" 12 "   Enter the Sysop's Name " -l "Bobx" BSpace &&
    session_answer "$s" 13 "   Enter the Board's Name " -l "junk" Escape -l "My BBS" &&
    session_answer "$s" 14 "   Path to Tribbs Display Directory " -l 'display\' &&
    session_answer "$s" 15 "$choice" 2 &&
    session_answer "$s" 12 "   Enter Screen Name with out extension " -l LOGON &&
    session_answer "$s" 13 "   <R>andom or <B>y the day of the week " r &&
    session_answer "$s" 12 "How many screens do you want to have " 2 &&
    session_answer "$s" 13 "$ansi" -l 'art\logon1.ans' &&
    session_answer "$s" 14 "$ascii" -l 'art\logon1.asc' &&
    session_answer "$s" 15 "$rip" -l none &&
    session_answer "$s" 13 "$ansi" -l 'art\logon2.ans' &&
    session_answer "$s" 14 "$ascii" -l None &&
    session_answer "$s" 15 "$rip" -l 'art\logon2.rip' &&
    session_answer "$s" 15 "<A>nother or <Q>uit " a &&
    session_answer "$s" 12 "   Enter Screen Name with out extension " -l NEWS &&
    session_answer "$s" 13 "   <R>andom or <B>y the day of the week " B || return 1
  local day
  for day in Sunday Monday Tuesday Wednesday Thursday Friday Saturday; do
    session_answer "$s" 12 "Path to ansi screen for $day " -l "art\\news-${day:0:3}.ans" &&
      session_answer "$s" 13 "Path to ascii screen for $day " -l none &&
      session_answer "$s" 14 "Path to rip screen for $day " -l none || return 1
  done
  session_answer "$s" 15 "<A>nother or <Q>uit " q &&
    session_answer "$s" 15 "$choice" 3
}

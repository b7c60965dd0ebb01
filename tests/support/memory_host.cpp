#include "memory_host.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/text.h"
#include "host/commit_batch.h"
#include "host/paths.h"

namespace wall::test {
namespace {

// `path` as a key of the host's nodes: its components from the root, "." and empty ones left
// out, ".." taking the one before away.
std::string keyOf(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    std::size_t stop = slash == std::string_view::npos ? path.size() : slash;
    std::string part(path.substr(start, stop - start));
    start = stop + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(std::move(part));
  }
  std::string key;
  for (const std::string& part : parts) key += (key.empty() ? "" : "/") + part;
  return key;
}

std::string parentKeyOf(const std::string& key) {
  std::size_t slash = key.rfind('/');
  return slash == std::string::npos ? "" : key.substr(0, slash);
}

std::string nameOf(const std::string& key) {
  std::size_t slash = key.rfind('/');
  return slash == std::string::npos ? key : key.substr(slash + 1);
}

Failure failureOf(ErrorNumber number, std::string operation, std::string reason,
                  bool naming = false) {
  Failure failure;
  failure.number = number;
  failure.operation = std::move(operation);
  failure.reason = std::move(reason);
  failure.naming = naming;
  return failure;
}

constexpr const char* noSuchFile = "No such file or directory";
constexpr const char* isDirectory = "Is a directory";

FileIdentity identityOf(const MemoryHost::Node& node) {
  return {1, node.inode};
}

class MemoryFileToRead final : public FileToRead {
 public:
  MemoryFileToRead(const MemoryHost& host, std::string key, const MemoryHost::Node& node)
      : host_(host), key_(std::move(key)), bytes_(node.bytes), identity_(identityOf(node)) {}

  std::ptrdiff_t read(char* data, std::size_t size, Failure& failure) override {
    if (Failure injected = host_.injected(key_, HostStep::Read)) {
      failure = std::move(injected);
      return -1;
    }
    std::size_t count = std::min(size, bytes_.size() - at_);
    bytes_.copy(data, count, at_);
    at_ += count;
    return static_cast<std::ptrdiff_t>(count);
  }

  FileIdentity identity() const override { return identity_; }

 private:
  const MemoryHost& host_;
  std::string key_;
  std::string bytes_;  ///< as it was when opened: a later new version does not change it
  std::size_t at_ = 0;
  FileIdentity identity_;
};

// A new version handed to a batch: it waits whole, unnamed.
class MemoryPendingVersion final : public PendingVersion {
 public:
  MemoryPendingVersion(MemoryHost& host, std::string key, std::string bytes, FileIdentity replaced)
      : host_(host),
        key_(std::move(key)),
        name_(nameOf(key_)),
        bytes_(std::move(bytes)),
        replaced_(replaced) {
    if (const MemoryHost::Node* directory = host_.find(parentKeyOf(key_))) {
      directory_ = identityOf(*directory);
    }
  }

  Failure sync() noexcept override {
    if (Failure injected = host_.injected(key_, HostStep::Sync)) return injected;
    host_.note("sync " + key_);
    return {};
  }
  std::optional<std::uint64_t> fileSystem() const override {
    const MemoryHost::Node* root = host_.find(host_.fileSystemOf(key_));
    return root ? std::optional<std::uint64_t>(root->inode) : std::nullopt;
  }
  bool syncFileSystem() noexcept override {
    if (host_.injected(key_, HostStep::SyncFileSystem)) return false;
    const std::string root = host_.fileSystemOf(key_);
    host_.note("sync file system " + (root.empty() ? "/" : root));
    return true;
  }
  Failure putInPlace() noexcept override { return host_.putInPlace(key_, std::move(bytes_)); }
  void syncDirectory() noexcept override { host_.note("sync directory " + parentKeyOf(key_)); }
  FileIdentity directory() const override { return directory_; }
  FileIdentity replaced() const override { return replaced_; }
  const std::string& name() const override { return name_; }

 private:
  MemoryHost& host_;
  std::string key_;
  std::string name_;
  std::string bytes_;
  FileIdentity replaced_;
  FileIdentity directory_;
};

class MemoryFileToWrite final : public FileToWrite {
 public:
  MemoryFileToWrite(MemoryHost& host, std::string key, FileIdentity replaced)
      : host_(host), key_(std::move(key)), replaced_(replaced) {}

  std::size_t write(std::string_view bytes, bool, Failure& failure) override {
    if (Failure injected = host_.injected(key_, HostStep::Write)) {
      failure = std::move(injected);
      return 0;
    }
    bytes_.append(bytes);
    return bytes.size();
  }

  bool replaces() const override { return true; }

  Failure finish(bool, CommitBatch* batch) override {
    if (batch) {
      batch->add(std::make_unique<MemoryPendingVersion>(host_, key_, std::move(bytes_), replaced_),
                 key_);
      return {};
    }
    if (Failure injected = host_.injected(key_, HostStep::Sync)) return injected;
    host_.note("sync " + key_);
    if (Failure failure = host_.putInPlace(key_, std::move(bytes_))) return failure;
    host_.note("sync directory " + parentKeyOf(key_));
    return {};
  }

 private:
  MemoryHost& host_;
  std::string key_;
  FileIdentity replaced_;
  std::string bytes_;  ///< nobody sees them before they are put in place
};

}  // namespace

MemoryHost::MemoryHost() {
  nodes_[""] = Node{true, "", nextInode_++};
}

MemoryHost::~MemoryHost() = default;

void MemoryHost::directory(const std::string& path) {
  std::string key = keyOf(path);
  if (key.empty()) return;
  directory(parentKeyOf(key));
  Node& node = nodes_[key];
  if (!node.isDirectory) node = Node{true, "", nextInode_++};
}

void MemoryHost::file(const std::string& path, std::string_view bytes) {
  std::string key = keyOf(path);
  directory(parentKeyOf(key));
  nodes_[key] = Node{false, std::string(bytes), nextInode_++};
}

std::string MemoryHost::read(const std::string& path) const {
  const Node* node = find(path);
  return node && !node->isDirectory ? node->bytes : "<missing>";
}

std::string MemoryHost::names(const std::string& path) const {
  const std::string key = keyOf(path);
  std::string joined;
  for (const auto& [entry, node] : nodes_) {
    if (entry.empty() || parentKeyOf(entry) != key) continue;
    joined += (joined.empty() ? "" : ",") + nameOf(entry);
  }
  return joined;
}

std::string MemoryHost::snapshot() const {
  std::string lines;
  for (const auto& [entry, node] : nodes_) {
    lines += "/" + entry + (node.isDirectory ? "" : "=" + node.bytes) + "\n";
  }
  return lines;
}

void MemoryHost::fail(const std::string& path, HostStep step, ErrorNumber number,
                      std::string reason) {
  static constexpr const char* operations[] = {"open",         "read", "create", "write", "write",
                                               "put in place", "open", "write",  "write", "write"};
  failures_[{keyOf(path), step}] = failureOf(number, operations[static_cast<int>(step)],
                                             std::move(reason), step == HostStep::PutInPlace);
}

void MemoryHost::fileSystemAt(const std::string& path) {
  directory(path);
  fileSystems_.insert(keyOf(path));
}

std::string MemoryHost::fileSystemOf(const std::string& path) const {
  for (std::string key = keyOf(path); !key.empty(); key = parentKeyOf(key)) {
    if (fileSystems_.count(key) != 0) return key;
  }
  return "";
}

void MemoryHost::beforeOpen(const std::string& path, int nth, std::function<void()> action) {
  openHooks_[keyOf(path)] = OpenHook{nth, std::move(action)};
}

Failure MemoryHost::injected(const std::string& path, HostStep step) const {
  auto found = failures_.find({keyOf(path), step});
  return found == failures_.end() ? Failure{} : found->second;
}

const MemoryHost::Node* MemoryHost::find(const std::string& path) const {
  auto found = nodes_.find(keyOf(path));
  return found == nodes_.end() ? nullptr : &found->second;
}

Failure MemoryHost::putInPlace(const std::string& path, std::string bytes) {
  const std::string key = keyOf(path);
  if (Failure injected = this->injected(key, HostStep::PutInPlace)) return injected;
  const Node* parent = find(parentKeyOf(key));
  if (!parent || !parent->isDirectory) {
    return failureOf(ErrorNumber::PathNotFound, "put in place", noSuchFile, true);
  }
  if (const Node* target = find(key); target && target->isDirectory) {
    return failureOf(ErrorNumber::AccessDenied, "put in place", isDirectory, true);
  }
  nodes_[key] = Node{false, std::move(bytes), nextInode_++};
  note("put " + key + " in place");
  return {};
}

std::string MemoryHost::resolve(std::string_view stored, const DriveMap& drives) {
  // The separators, the drive letter and the drive map as the real hosts translate them.
  const std::string path = hostPathFromStored(stored, drives);
  if (!spelledWhole(path)) return path;
  std::string resolved = path.starts_with("/") ? "/" : "";
  bool lookingUp = true;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    std::size_t stop = slash == std::string::npos ? path.size() : slash;
    std::string component = path.substr(start, stop - start);
    start = stop + 1;
    if (component.empty()) continue;
    const std::string directory = keyOf(resolved);
    if (!resolved.empty() && resolved.back() != '/') resolved += '/';
    if (lookingUp && component != "." && component != ".." && !find(resolved + component)) {
      // The case rule: the first entry in byte order whose name matches ignoring ASCII case.
      std::optional<std::string> match;
      for (const auto& [entry, node] : nodes_) {
        if (entry.empty() || parentKeyOf(entry) != directory) continue;
        if (equalIgnoringAsciiCase(nameOf(entry), component)) {
          match = nameOf(entry);
          break;
        }
      }
      if (match) {
        component = *match;
      } else {
        lookingUp = false;  // nothing below a missing component can match
      }
    }
    resolved += component;
  }
  if (path.ends_with('/') && !resolved.empty() && !resolved.ends_with('/')) resolved += '/';
  return resolved;
}

std::unique_ptr<FileToRead> MemoryHost::openToRead(const std::string& path, Failure& failure) {
  if (auto hook = openHooks_.find(keyOf(path)); hook != openHooks_.end()) {
    if (--hook->second.opensLeft == 0) {
      std::function<void()> action = std::move(hook->second.action);
      openHooks_.erase(hook);
      action();
    }
  }
  if ((failure = injected(path, HostStep::Open))) return nullptr;
  if (!spelledWhole(path)) {
    failure = failureOf(ErrorNumber::FileNotFound, "open", std::string(notSpelledWhole));
    return nullptr;
  }
  const Node* node = find(path);
  if (!node) {
    const Node* parent = find(parentKeyOf(keyOf(path)));
    failure = failureOf(
        parent && parent->isDirectory ? ErrorNumber::FileNotFound : ErrorNumber::PathNotFound,
        "open", noSuchFile);
    return nullptr;
  }
  if (node->isDirectory) {
    failure = failureOf(ErrorNumber::AccessDenied, "open", isDirectory);
    return nullptr;
  }
  return std::make_unique<MemoryFileToRead>(*this, keyOf(path), *node);
}

EntryStatus MemoryHost::entryStatus(const std::string& path) {
  const Node* node = spelledWhole(path) ? find(path) : nullptr;
  if (!node) return {EntryKind::Missing, noSuchFile};
  return {node->isDirectory ? EntryKind::Directory : EntryKind::RegularFile, ""};
}

bool MemoryHost::entryExists(const std::string& path) {
  return spelledWhole(path) && find(path) != nullptr;
}

bool MemoryHost::directoryTakesNewFiles(const std::string& path) {
  const Node* node = find(path);
  return node && node->isDirectory;
}

DirectoryNames MemoryHost::namesIn(const std::string& directory) {
  DirectoryNames names;
  const std::string key = keyOf(directory);
  for (const auto& [entry, node] : nodes_) {
    if (!entry.empty() && parentKeyOf(entry) == key) names.add(nameOf(entry));
  }
  return names;
}

bool MemoryHost::isLink(const std::string&) {
  return false;
}

std::unique_ptr<FileToWrite> MemoryHost::create(const std::string& path, Failure& failure) {
  if ((failure = injected(path, HostStep::Create))) return nullptr;
  const std::string key = keyOf(path);
  const Node* parent = find(parentKeyOf(key));
  if (!parent || !parent->isDirectory) {
    failure = failureOf(ErrorNumber::PathNotFound, "create", noSuchFile);
    return nullptr;
  }
  const Node* target = find(key);
  if (key.empty() || (target && target->isDirectory)) {
    failure = failureOf(ErrorNumber::AccessDenied, "create", isDirectory);
    return nullptr;
  }
  return std::make_unique<MemoryFileToWrite>(*this, key,
                                             target ? identityOf(*target) : FileIdentity{});
}

Failure MemoryHost::checkAppend(const std::string& path, bool existing, ListEnd) {
  if (Failure failure = injected(path, HostStep::CheckAppend)) return failure;
  const std::string key = keyOf(path);
  const Node* parent = find(parentKeyOf(key));
  const Node* node = find(key);
  if (!existing) {
    if (!parent || !parent->isDirectory) {
      return failureOf(ErrorNumber::PathNotFound, "create", noSuchFile);
    }
    return {};
  }
  if (!node) {
    return failureOf(
        parent && parent->isDirectory ? ErrorNumber::FileNotFound : ErrorNumber::PathNotFound,
        "open", noSuchFile);
  }
  if (node->isDirectory) return failureOf(ErrorNumber::AccessDenied, "open", isDirectory);
  return {};
}

namespace {

// The bytes of the list `node` (none for no list), which end at the first end-of-file mark
// among its last bytes.
std::string contentBeforeMark(const MemoryHost::Node* node, const ListEnd& end) {
  std::string content = node ? node->bytes : "";
  const std::size_t from =
      content.size() > end.searchLength ? content.size() - end.searchLength : 0;
  if (std::size_t mark = content.find(end.mark, from); mark != std::string::npos) {
    content.resize(mark);
  }
  return content;
}

}  // namespace

Failure MemoryHost::commitAppend(const std::string& path, std::string_view bytes, ListEnd end,
                                 const std::function<void()>&) {
  if (Failure failure = injected(path, HostStep::CommitAppend)) return failure;
  const Node* node = find(path);
  if (node && node->isDirectory) return failureOf(ErrorNumber::AccessDenied, "write", isDirectory);
  std::string content = contentBeforeMark(node, end);
  content.append(bytes);
  note("append to " + keyOf(path));
  return putInPlace(path, std::move(content));
}

Failure MemoryHost::commitRewrite(const std::string& path, ListEnd end, const ListRewrite& rewrite,
                                  const std::function<void()>&) {
  if (Failure failure = injected(path, HostStep::CommitRewrite)) return failure;
  const Node* node = find(path);
  if (node && node->isDirectory) return failureOf(ErrorNumber::AccessDenied, "write", isDirectory);
  std::string content = contentBeforeMark(node, end);
  std::string next;
  if (Failure refused = rewrite(content, node != nullptr, next)) return refused;
  note("rewrite " + keyOf(path));
  return putInPlace(path, std::move(next));
}

}  // namespace wall::test

#include "restorer.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "text_order.h"

namespace Restorer {
namespace {

constexpr size_t readSize = 4 * 1024 * 1024;

QString systemText(const QByteArray& path, int error) {
  return QFile::decodeName(path) + ": " + QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void throwSystem(const QByteArray& path, int error) {
  throw SystemError{systemText(path, error)};
}

// Owns a file descriptor; -1 holds none.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);  // a failed close of a file only read changes nothing
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// SHA-256 of open files, with one read buffer for all of them.
class Hasher {
 public:
  Hasher() : buffer_(readSize) {}
  // The lower-case hex digest of everything left to read in fd; nullopt with
  // `error` set when a read fails.
  std::optional<QString> digest(int fd, int& error) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
      error = ENOMEM;
      return std::nullopt;
    }
    for (;;) {
      const ssize_t n = ::read(fd, buffer_.data(), buffer_.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = errno;
        return std::nullopt;
      }
      if (n == 0) break;
      EVP_DigestUpdate(context.get(), buffer_.data(), size_t(n));
    }
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), value, &length);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(value), int(length)).toHex());
  }

 private:
  std::vector<unsigned char> buffer_;
};

// The texts of a failed check.
QString kept(const QString& intoName) {
  return " The copy was kept in " + intoName + " for you to look at; nothing was deleted.";
}

QString moreProblems(int more) {
  if (more <= 0) return {};
  if (more == 1) return QStringLiteral(" There is 1 more problem.");
  return " There are " + QString::number(more) + " more problems.";
}

// `relative` is the first difference's path below the copy, empty for the
// copy itself (named `copyName`); `missing` says it is a recorded entry the
// copy lacks.
Failure difference(const QString& relative, bool missing, int count, const QString& copyName,
                   const QString& intoName) {
  QString first;
  if (relative.isEmpty())
    first = "The restored copy of " + copyName + " didn't match the backup.";
  else if (missing)
    first = "A file of the backup is missing on the drive (" + relative + ").";
  else
    first = "A restored file didn't match the backup (" + relative + ").";
  return {first + moreProblems(count - 1) + kept(intoName), count, relative};
}

struct ListingCloser {
  void operator()(DIR* listing) const { ::closedir(listing); }
};

// Opens a regular file for reading without waiting: a FIFO opened for
// reading would block until a writer comes. `noFollow` refuses a link.
// Throws SystemError naming `path` when it cannot be opened or is anything
// but a regular file.
int openRegular(int folderFd, const QByteArray& name, const QByteArray& path, bool noFollow) {
  Descriptor fd(
      ::openat(folderFd, name.constData(),
               O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (noFollow ? O_NOFOLLOW : 0)));
  if (fd.get() < 0) throwSystem(path, errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) throwSystem(path, errno);
  if (!S_ISREG(info.st_mode)) throw SystemError{QFile::decodeName(path) + ": not a regular file"};
  return fd.release();
}

// The walk of a restored copy against the recorded entries. Files are opened
// relative to their folders, so names are used as the system stores them and
// depth is no limit; names are compared in composed form, as the recorded
// paths are.
class CopyCheck {
 public:
  CopyCheck(QByteArray copy, const Recorded& recorded, QString intoName)
      : copy_(std::move(copy)), recorded_(recorded), intoName_(std::move(intoName)) {}

  qint64 run() {
    const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(copy_)).path());
    const QByteArray name = QFile::encodeName(QFileInfo(QFile::decodeName(copy_)).fileName());
    const Descriptor parent(::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.get() < 0) throwSystem(folder, errno);
    entry(parent.get(), name, {}, {});
    // Every recorded entry must have been met.
    for (auto it = recorded_.begin(); it != recorded_.end(); ++it)
      if (!seen_.contains(it.key())) differs(it.key(), true);
    if (differences_ > 0)
      throw difference(first_, firstMissing_, differences_, QFile::decodeName(name), intoName_);
    return count_;
  }

 private:
  QByteArray pathOf(const QByteArray& relative) const {
    return relative.isEmpty() ? copy_ : copy_ + '/' + relative;
  }

  // Checks the entry `name` of the folder `folderFd`, at `relative` below
  // the copy (`key`: its recorded path).
  void entry(int folderFd, const QByteArray& name, const QByteArray& relative, const QString& key) {
    struct stat info {};
    if (::fstatat(folderFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
      throwSystem(pathOf(relative), errno);
    const auto recorded = recorded_.constFind(key);
    // Two names of one folder that compose alike cannot both be recorded.
    if (recorded == recorded_.constEnd() || seen_.contains(key)) return differs(key, false);
    seen_.insert(key);
    using Type = RecordedEntry::Type;
    if (S_ISDIR(info.st_mode)) {
      if (recorded->type != Type::directory) return differs(key, false);
      folder(folderFd, name, relative, key);
    } else if (S_ISREG(info.st_mode)) {
      if (recorded->type != Type::file) return differs(key, false);
      const Descriptor file(openRegular(folderFd, name, pathOf(relative), true));
      int error = 0;
      const std::optional<QString> digest = hasher_.digest(file.get(), error);
      if (!digest) throwSystem(pathOf(relative), error);
      if (recorded->sha256.isEmpty() || *digest != recorded->sha256) return differs(key, false);
      ++count_;
    } else if (S_ISLNK(info.st_mode)) {
      if (recorded->type != Type::link || linkTarget(folderFd, name, relative) != recorded->target)
        differs(key, false);
    } else {
      differs(key, false);  // a FIFO, socket or device is never part of a backup
    }
  }

  void folder(int parentFd, const QByteArray& name, const QByteArray& relative,
              const QString& key) {
    Descriptor fd(
        ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) throwSystem(pathOf(relative), errno);
    DIR* listing = ::fdopendir(fd.get());
    if (!listing) throwSystem(pathOf(relative), errno);
    fd.release();
    const std::unique_ptr<DIR, ListingCloser> closer(listing);
    for (;;) {
      errno = 0;
      const dirent* found = ::readdir(listing);
      if (!found) {
        if (errno != 0) throwSystem(pathOf(relative), errno);
        return;
      }
      const QByteArray child(found->d_name);
      if (child == "." || child == "..") continue;
      const QString childKey = (key.isEmpty() ? QString() : key + '/') +
                               QFile::decodeName(child).normalized(QString::NormalizationForm_C);
      entry(::dirfd(listing), child, relative.isEmpty() ? child : relative + '/' + child, childKey);
    }
  }

  QString linkTarget(int folderFd, const QByteArray& name, const QByteArray& relative) const {
    QByteArray target(4096, '\0');
    for (;;) {
      const ssize_t n =
          ::readlinkat(folderFd, name.constData(), target.data(), size_t(target.size()));
      if (n < 0) throwSystem(pathOf(relative), errno);
      if (n < target.size()) return QString::fromUtf8(target.left(n));
      target.resize(target.size() * 2);
    }
  }

  // The entry at `key` differs from the record (`missing`: the copy lacks
  // it); the first in code-point order is named.
  void differs(const QString& key, bool missing) {
    if (differences_++ == 0 || codePointLess(key, first_)) {
      first_ = key;
      firstMissing_ = missing;
    }
  }

  QByteArray copy_;
  const Recorded& recorded_;
  QString intoName_;
  QSet<QString> seen_;
  qint64 count_ = 0;
  int differences_ = 0;
  QString first_;
  bool firstMissing_ = false;
  Hasher hasher_;
};

// The platform's tool for copying a file or a tree with its links, times and
// modes. Paths are absolute and follow "--", so none reads as an option.
#ifdef __APPLE__
const QString copyTool = "ditto";
QStringList copyArguments(const QString& source, const QString& target) {
  return {source, target};
}
#else
const QString copyTool = "cp";
QStringList copyArguments(const QString& source, const QString& target) {
  return {"-a", "--", source, target};
}
#endif

QProcess* startTool(QProcess& process, const QString& tool, const QStringList& arguments) {
  process.setProgram("/usr/bin/" + tool);
  process.setArguments(arguments);
  process.setInputChannelMode(QProcess::ForwardedInputChannel);
  process.setStandardErrorFile(QProcess::nullDevice());
  process.start();
  if (!process.waitForStarted(-1))
    throw SystemError{"/usr/bin/" + tool + ": " + process.errorString()};
  return &process;
}

bool endedWell(QProcess& process) {
  process.waitForFinished(-1);
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Runs a tool to its end with its output discarded; a non-zero exit throws
// `failureText` with the note that the drive is unchanged.
void run(const QString& tool, const QStringList& arguments, const QString& failureText) {
  QProcess process;
  process.setStandardOutputFile(QProcess::nullDevice());
  if (!endedWell(*startTool(process, tool, arguments)))
    throw Failure{failureText + ". Nothing on the drive was changed."};
}

// The standard output of tar, decoded as UTF-8 with invalid bytes replaced.
QString output(const QStringList& arguments) {
  QProcess process;
  if (!endedWell(*startTool(process, "tar", arguments)))
    throw Failure{"The Git archive couldn't be read."};
  return QString::fromUtf8(process.readAllStandardOutput());
}

// Unpacks a Git archive into "Repositories" inside `into`, unless a member
// would land outside it.
void unpack(const QString& archive, const QString& into) {
  const QStringList members = output({"-tzf", archive}).split('\n', Qt::SkipEmptyParts);
  for (const QString& member : members) {
    if (member.startsWith('/') || member.split('/', Qt::SkipEmptyParts).contains(".."))
      throw Failure{
          "The Git archive has an unsafe path, so it wasn't unpacked. The archive itself was "
          "restored."};
  }
  const QString repositories = into + "/Repositories";
  if (::mkdir(QFile::encodeName(repositories), 0777) != 0)
    throwSystem(QFile::encodeName(repositories), errno);
  run("tar", {"-xzf", archive, "-C", repositories}, "Unpacking the Git archive failed");
}

QString alreadyExists(const QString& intoName) {
  return "A folder named " + intoName + " already exists there. Nothing was copied.";
}

// Creates the folder `path` and its missing parents, each with mode 0700
// whatever the umask. The folder itself must be new.
void makeFolder(const QString& path) {
  const QStringList parts = path.split('/', Qt::SkipEmptyParts);
  QString prefix;
  for (qsizetype i = 0; i < parts.size(); ++i) {
    prefix += '/' + parts[i];
    const QByteArray folder = QFile::encodeName(prefix);
    const bool last = i + 1 == parts.size();
    struct stat info {};
    if (!last && ::stat(folder, &info) == 0) {
      if (!S_ISDIR(info.st_mode)) throwSystem(folder, ENOTDIR);
      continue;
    }
    if (::mkdir(folder, 0700) != 0) {
      if (last && errno == EEXIST) throw Failure{alreadyExists(parts[i])};
      throwSystem(folder, errno);
    }
    if (::chmod(folder, 0700) != 0) throwSystem(folder, errno);
  }
}

}  // namespace

QString sha256(const QString& file) {
  const QByteArray path = QFile::encodeName(file);
  const Descriptor fd(openRegular(AT_FDCWD, path, path, false));
  int error = 0;
  const std::optional<QString> digest = Hasher().digest(fd.get(), error);
  if (!digest) throwSystem(path, error);
  return *digest;
}

qint64 checkCopy(const QString& copy, const Recorded& recorded, const QString& intoName) {
  return CopyCheck(QFile::encodeName(QDir::cleanPath(QFileInfo(copy).absoluteFilePath())), recorded,
                   intoName)
      .run();
}

qint64 restore(const QString& source, const QString& into, const Recorded& recorded,
               bool unpackGit) {
  const QString from = QDir::cleanPath(QFileInfo(source).absoluteFilePath());
  const QString folder = QDir::cleanPath(QFileInfo(into).absoluteFilePath());
  const QString intoName = QFileInfo(folder).fileName();
  struct stat info {};
  if (::lstat(QFile::encodeName(folder), &info) == 0) throw Failure{alreadyExists(intoName)};
  if (::stat(QFile::encodeName(from), &info) != 0)
    throw Failure{"The item isn't on the connected drive."};
  if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
    throw Failure{
        "The item on the drive isn't a file or a folder, so it wasn't restored. Nothing was "
        "copied."};
  if (!recorded.contains(QString()))
    throw Failure{
        "The recovery point's manifest doesn't describe this item, so a copy couldn't be checked. "
        "Nothing was copied."};
  makeFolder(folder);

  const QString target = folder + '/' + QFileInfo(from).fileName();
  run(copyTool, copyArguments(from, target), "Copying from the drive failed");
  const qint64 checked = checkCopy(target, recorded, intoName);
  if (unpackGit && S_ISREG(info.st_mode)) unpack(target, folder);
  return checked;
}

}  // namespace Restorer

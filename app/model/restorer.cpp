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
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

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
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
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
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(value), int(length)).toHex());
  }

 private:
  std::vector<unsigned char> buffer_;
};

QString mismatchInTree(const QByteArray& relative, const QString& intoName) {
  return "A restored file didn't match the backup (" + QFile::decodeName(relative) + "). The copy was kept in " +
         intoName + " for you to look at; nothing was deleted.";
}

struct ListingCloser {
  void operator()(DIR* listing) const { ::closedir(listing); }
};

// The walk of a copied folder: every regular file of the drive's folder
// against the copy's file at the same place. Files are opened relative to
// their folders, so names are used as the system stores them and depth is no
// limit.
class TreeCheck {
 public:
  TreeCheck(QByteArray source, QString intoName) : source_(std::move(source)), intoName_(std::move(intoName)) {}

  // Checks the folder `sourceFolder` (relative path `relative`) against
  // `copyFolder` (-1 when the copy has no such folder); takes both.
  qint64 folder(Descriptor& sourceFolder, Descriptor& copyFolder, const QByteArray& relative) {
    DIR* listing = ::fdopendir(sourceFolder.get());
    if (!listing) throwSystem(pathOf(relative), errno);
    sourceFolder.release();
    const std::unique_ptr<DIR, ListingCloser> closer(listing);
    const int folderFd = ::dirfd(listing);
    qint64 count = 0;
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(listing);
      if (!entry) {
        if (errno != 0) throwSystem(pathOf(relative), errno);
        return count;
      }
      const char* name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      const QByteArray path = relative.isEmpty() ? QByteArray(name) : relative + '/' + name;
      struct stat info {};
      if (::fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) throwSystem(pathOf(path), errno);
      if (S_ISDIR(info.st_mode)) {
        Descriptor inner(::openat(folderFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (inner.get() < 0) throwSystem(pathOf(path), errno);
        Descriptor innerCopy(copyFolder.get() < 0
                                 ? -1
                                 : ::openat(copyFolder.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        count += folder(inner, innerCopy, path);
      } else if (S_ISREG(info.st_mode)) {
        file(folderFd, copyFolder.get(), name, path);
        ++count;
      }
    }
  }

 private:
  QByteArray pathOf(const QByteArray& relative) const {
    return relative.isEmpty() ? source_ : source_ + '/' + relative;
  }

  void file(int folderFd, int copyFolderFd, const char* name, const QByteArray& relative) {
    int error = 0;
    const Descriptor original(::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (original.get() < 0) throwSystem(pathOf(relative), errno);
    const std::optional<QString> expected = hasher_.digest(original.get(), error);
    if (!expected) throwSystem(pathOf(relative), error);
    const Descriptor copy(copyFolderFd < 0 ? -1 : ::openat(copyFolderFd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    const std::optional<QString> actual = copy.get() < 0 ? std::nullopt : hasher_.digest(copy.get(), error);
    if (actual != expected) throw Failure{mismatchInTree(relative, intoName_)};
  }

  QByteArray source_;
  QString intoName_;
  Hasher hasher_;
};

// The platform's tool for copying a file or a tree with its links, times and
// modes. Paths are absolute and follow "--", so none reads as an option.
#ifdef __APPLE__
const QString copyTool = "ditto";
QStringList copyArguments(const QString& source, const QString& target) { return {source, target}; }
#else
const QString copyTool = "cp";
QStringList copyArguments(const QString& source, const QString& target) { return {"-a", "--", source, target}; }
#endif

QProcess* startTool(QProcess& process, const QString& tool, const QStringList& arguments) {
  process.setProgram("/usr/bin/" + tool);
  process.setArguments(arguments);
  process.setInputChannelMode(QProcess::ForwardedInputChannel);
  process.setStandardErrorFile(QProcess::nullDevice());
  process.start();
  if (!process.waitForStarted(-1)) throw SystemError{"/usr/bin/" + tool + ": " + process.errorString()};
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
  if (!endedWell(*startTool(process, "tar", arguments))) throw Failure{"The Git archive couldn't be read."};
  return QString::fromUtf8(process.readAllStandardOutput());
}

// Unpacks a Git archive into "Repositories" inside `into`, unless a member
// would land outside it.
void unpack(const QString& archive, const QString& into) {
  const QStringList members = output({"-tzf", archive}).split('\n', Qt::SkipEmptyParts);
  for (const QString& member : members) {
    if (member.startsWith('/') || member.split('/', Qt::SkipEmptyParts).contains(".."))
      throw Failure{"The Git archive has an unsafe path, so it wasn't unpacked. The archive itself was restored."};
  }
  const QString repositories = into + "/Repositories";
  if (::mkdir(QFile::encodeName(repositories), 0777) != 0) throwSystem(QFile::encodeName(repositories), errno);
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
  const Descriptor fd(::open(path, O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) throwSystem(path, errno);
  int error = 0;
  const std::optional<QString> digest = Hasher().digest(fd.get(), error);
  if (!digest) throwSystem(path, error);
  return *digest;
}

qint64 checkTree(const QString& source, const QString& copy, const QString& intoName) {
  const QByteArray sourcePath = QFile::encodeName(source);
  Descriptor sourceFolder(::open(sourcePath, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (sourceFolder.get() < 0) throwSystem(sourcePath, errno);
  Descriptor copyFolder(::open(QFile::encodeName(copy), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  return TreeCheck(sourcePath, intoName).folder(sourceFolder, copyFolder, {});
}

qint64 restore(const QString& source, const QString& into, const std::optional<QString>& expectedSHA,
               bool unpackGit) {
  const QString from = QDir::cleanPath(QFileInfo(source).absoluteFilePath());
  const QString folder = QDir::cleanPath(QFileInfo(into).absoluteFilePath());
  const QString intoName = QFileInfo(folder).fileName();
  struct stat info {};
  if (::lstat(QFile::encodeName(folder), &info) == 0) throw Failure{alreadyExists(intoName)};
  if (::stat(QFile::encodeName(from), &info) != 0) throw Failure{"The item isn't on the connected drive."};
  makeFolder(folder);

  const QString target = folder + '/' + QFileInfo(from).fileName();
  run(copyTool, copyArguments(from, target), "Copying from the drive failed");
  if (S_ISDIR(info.st_mode)) return checkTree(from, target, intoName);

  const QString copied = sha256(target);
  const QString original = sha256(from);
  if (copied != original || (expectedSHA && *expectedSHA != copied))
    throw Failure{
        "The restored copy didn't match the backup. The copy was kept for you to look at; nothing was deleted."};
  if (unpackGit) unpack(target, folder);
  return 1;
}

}  // namespace Restorer

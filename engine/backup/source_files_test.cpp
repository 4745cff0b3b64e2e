/*
 * Exercises how a backup decides between carrying an item forward from an older point on the drive
 * and staging a fresh copy of an image or folder source. A typical test builds a source under
 * `dir`, puts a matching copy under `run.base`, and hands the item describing that copy to
 * `ImageCopy` or `FolderCopy` as the previous item. The result's `changed` flag, its description
 * and the staging folder then show which way was taken. Changes in mid-copy are injected through
 * the hooks of `run.observer` and the fields of `platform`, which have to be set before the copy
 * starts. Smaller tests cover progress text and the path and validity checks of `DriveCopies`.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "backup/backup_run.h"
#include "backup/copy_progress.h"
#include "backup/drive_copies.h"
#include "backup/folder_copy.h"
#include "backup/image_copy.h"
#include "backup/run_test_fixture.h"
#include "foundation/files.h"
#include "foundation/inventory.h"

namespace {

TEST(CopyProgressDetail, ShowsMegabytesWithOneDecimalAndWholeSeconds) {
  // The fields are bytes processed, bytes written, total bytes and the stage. Megabytes are
  // decimal: 12'345'678 bytes become 12.3 and 1'000'000'000 become 1000.0, while 7.4 seconds round
  // to 7.
  EXPECT_EQ(copyProgressDetail({12'345'678, 2'000'000, 1'000'000'000, "Copying"}, 7.4),
            "Copying: 12.3 / 1000.0 MB processed; 2.0 MB written; 7 seconds");
  // A total of zero is printed like any other amount.
  EXPECT_EQ(copyProgressDetail({0, 0, 0, "Flushing copied data"}, 0),
            "Flushing copied data: 0.0 / 0.0 MB processed; 0.0 MB written; 0 seconds");
  // One whole second, also when rounded to it, is singular.
  EXPECT_EQ(copyProgressDetail({0, 0, 0, "Copying"}, 0.6),
            "Copying: 0.0 / 0.0 MB processed; 0.0 MB written; 1 second");
  EXPECT_EQ(copyProgressDetail({0, 0, 0, "Copying"}, 1.2),
            "Copying: 0.0 / 0.0 MB processed; 0.0 MB written; 1 second");
}

class SourceFilesTest : public RunTest {
 protected:
  std::string base() const { return run.base; }
  // A file in an older point on the drive, and the item that names it.
  JSON driveFile(const std::string& content) {
    makeDirs(run.base + "/Points/old/01 Vault", 0700);
    writeFile(run.base + "/Points/old/01 Vault/Vault.img", content);
    // The digest describes the file as it is now. A test that later rewrites the file keeps an
    // item that no longer matches it, which is how damage on the drive is simulated. The path is
    // relative to `run.base`.
    return JSON::object({{"kind", "file"},
                         {"sha256", Files::sha(run.base + "/Points/old/01 Vault/Vault.img", {})},
                         {"path", "Points/old/01 Vault/Vault.img"}});
  }
};

TEST_F(SourceFilesTest, ArtifactKeepsItemsInsideTheLibrary) {
  makeDirs(dir / "outside");
  makeDirs(run.base + "/Points");
  // The link sits inside the library but leads out of it, so a path through it looks harmless as
  // text and is caught just by resolving it.
  ASSERT_EQ(::symlink((dir / "outside").c_str(), (run.base + "/Points/away").c_str()), 0);

  // Empty and "." components are dropped, and the path need not exist: nothing creates Points/p
  // here.
  EXPECT_EQ(DriveCopies(run).artifact(JSON::object({{"path", "Points//./p/a"}})),
            base() + "/Points/p/a");
  // A missing path and one that is not a string both count as an empty path, which gives the
  // library folder with a trailing slash instead of a failure.
  EXPECT_EQ(DriveCopies(run).artifact(JSON(JSON::Object{})), base() + "/");
  EXPECT_EQ(DriveCopies(run).artifact(JSON::object({{"path", 3}})), base() + "/");
  // A ".." is refused even where the result would stay inside, as in "Points/p/..", which would
  // come back to Points. The last row has no ".." and gets the other message, because the link
  // leads outside.
  const struct {
    const char* path;
    const char* refusal;
  } refused[] = {
      {"Points/../../x", "Unsafe recovery-point path"},
      {"/Points/x", "Unsafe recovery-point path"},
      {"Points/p/..", "Unsafe recovery-point path"},
      {"Points/away/file", "Recovery point escaped backup directory"},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(failure([&] {
                DriveCopies(run).artifact(JSON::object({{"path", c.path}}));
              }),
              c.refusal)
        << c.path;
  }
}

TEST_F(SourceFilesTest, ValidRechecksTheDriveCopy) {
  // No previous item at all is an ordinary "not valid", so callers can pass a null pointer
  // through.
  EXPECT_FALSE(DriveCopies(run).valid(nullptr));
  const JSON empty = JSON(JSON::Object{});
  EXPECT_FALSE(DriveCopies(run).valid(&empty));
  JSON item = driveFile("image bytes");
  EXPECT_TRUE(DriveCopies(run).valid(&item));
  // The new text is as long as the old one, 11 bytes, so a comparison of sizes would miss it; the
  // content has to be read.
  writeFile(run.base + "/Points/old/01 Vault/Vault.img", "image bytez");
  EXPECT_FALSE(DriveCopies(run).valid(&item));
  item.erase("sha256");
  EXPECT_FALSE(DriveCopies(run).valid(&item));
  // A copy gone from the drive does not verify either; a drive gone is disconnected.
  item = driveFile("image bytes");
  ::unlink((run.base + "/Points/old/01 Vault/Vault.img").c_str());
  EXPECT_FALSE(DriveCopies(run).valid(&item));
  // An empty inventory must not be satisfied by a folder that does not exist.
  const JSON folder = JSON::object(
      {{"kind", "directory"}, {"inventory", JSON::object({})}, {"path", "Points/gone"}});
  EXPECT_FALSE(DriveCopies(run).valid(&folder));
  struct stat st;
  ASSERT_EQ(::stat(mount.c_str(), &st), 0);
  // With the device and inode of the mount folder on record, its disappearance can be told from a
  // missing file. The item's file is already gone, so without that distinction the call below
  // would return false, as it did above.
  run.guards.identity =
      DriveIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  ASSERT_EQ(::rename(mount.c_str(), (dir / "unplugged").c_str()), 0);
  EXPECT_THROW(DriveCopies(run).valid(&item), Disconnected);
}

TEST_F(SourceFilesTest, AnImageIsCarriedForwardOnlyWhileItsDriveCopyVerifies) {
  writeFile(dir / "Vault.img", "image bytes");
  const JSON vault = source("Vault", "image", dir / "Vault.img", "01 Vault");
  const JSON previous = driveFile("image bytes");

  WorkerResult carried = ImageCopy(run).copy(vault, &previous);
  EXPECT_FALSE(carried.changed);
  // The whole item comes back unchanged, including its path into the older point.
  EXPECT_EQ(carried.desc, previous);
  EXPECT_FALSE(exists(*run.stage + "/01 Vault")) << "a carried item gets no staging folder";

  // A previous Git archive of the same name is never carried forward.
  JSON archive = previous;
  // Kind, digest and path still match the source and the drive copy, so the presence of "refs"
  // alone has to rule the item out.
  archive.set("refs", JSON(JSON::Object{}));
  WorkerResult fromGit = ImageCopy(run).copy(vault, &archive);
  EXPECT_TRUE(fromGit.changed);
  // A staged item names its file by "local", an absolute path in the staging folder, whereas an
  // item on the drive uses "path".
  EXPECT_EQ(*fromGit.desc.getString("local"), *run.stage + "/01 Vault/Vault.img");
  EXPECT_EQ(readFile(*run.stage + "/01 Vault/Vault.img"), "image bytes");
  EXPECT_EQ(*fromGit.desc.getString("sha256"), *previous.getString("sha256"));
  EXPECT_FALSE(fromGit.desc.get("path"));

  // The same digest, but the copy on the drive no longer verifies: copied anew.
  removeTree(*run.stage + "/01 Vault");
  writeFile(run.base + "/Points/old/01 Vault/Vault.img", "image bytez");
  EXPECT_TRUE(ImageCopy(run).copy(vault, &previous).changed);
}

// A disk image of a few MiB that is mostly holes, and the same bytes in
// memory.
std::string writeSparseImage(const std::string& path) {
  // Three full blocks and a last one of 100 bytes, so that the handling of a partial block is
  // covered too.
  const std::size_t size = 3 * Files::hashBlock + 100;
  std::string content(size, '\0');
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  EXPECT_GE(fd, 0);
  // Extending the file without writing leaves holes that read as zeros, which is what `content`
  // was filled with.
  EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
  // Data lands in the first and second blocks and at the very end of the fourth; the third stays
  // entirely zero.
  for (const std::size_t at : {std::size_t{5}, Files::hashBlock + 7, size - 3}) {
    const std::string bytes = "data@" + std::to_string(at);
    // Near the end the text is cut to what fits: at `size - 3` just "dat" is written. Otherwise
    // the write would lengthen the file and it would no longer equal `content`.
    const std::size_t length = std::min(bytes.size(), size - at);
    content.replace(at, length, bytes, 0, length);
    EXPECT_EQ(::pwrite(fd, bytes.data(), length, static_cast<off_t>(at)),
              static_cast<ssize_t>(length));
  }
  ::close(fd);
  return content;
}

TEST_F(SourceFilesTest, ASparseImageIsCheckedAgainstItsDriveCopyReadAlongside) {
  const std::string content = writeSparseImage(dir / "Vault.img");
  const JSON vault = source("Vault", "image", dir / "Vault.img", "01 Vault");
  makeDirs(run.base + "/Points/old/01 Vault", 0700);
  const std::string onDrive = run.base + "/Points/old/01 Vault/Vault.img";
  Files::sparseCopy(dir / "Vault.img", onDrive, {}, {});
  // The digest comes from the bytes in memory, not from reading the file, so an error in how holes
  // are hashed would make the item mismatch and fail the test.
  const JSON previous = JSON::object({{"kind", "file"},
                                      {"sha256", SHA256Hex::of(content)},
                                      {"path", "Points/old/01 Vault/Vault.img"}});

  EXPECT_FALSE(ImageCopy(run).copy(vault, &previous).changed);

  // One byte changed inside a hole of the drive's copy: the image is staged
  // anew, from the unchanged source.
  const int fd = ::open(onDrive.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  // This is the first byte of the third block, which holds no data in the source. A check that
  // skipped the source's holes without looking at the drive copy there would accept the damaged
  // file.
  ASSERT_EQ(::pwrite(fd, "!", 1, 2 * Files::hashBlock), 1);
  ::close(fd);
  const WorkerResult staged = ImageCopy(run).copy(vault, &previous);
  EXPECT_TRUE(staged.changed);
  EXPECT_EQ(*staged.desc.getString("sha256"), SHA256Hex::of(content));
  EXPECT_TRUE(readFile(*run.stage + "/01 Vault/Vault.img") == content);  // not printed: MiB
}

TEST_F(SourceFilesTest, AnImageWrittenAfterItWasHashedFailsTheWorker) {
  struct Case {
    std::string name;
    bool carriedForward;  // the previous item has the source's digest
    std::string written;  // what is written over the source once it was hashed
    std::string failure;
  };
  // The replacement texts have the same length as the original, so size cannot give the write
  // away. The second case writes identical bytes and still has to fail, which shows that a write
  // counts as a change whatever it wrote.
  const std::vector<Case> cases = {
      {"other bytes while the drive copy was checked", true, "image bytez",
       "Vault changed during verification"},
      {"the same bytes again while the drive copy was checked", true, "image bytes",
       "Vault changed during verification"},
      {"other bytes before the copy", false, "image bytez",
       "Vault changed during backup or copy verification failed: the source changed while it "
       "was copied: '" +
           dir / "Vault.img'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(dir / "Vault.img", "image bytes");
    // An old modification time, so that any write shows in it.
    const struct timespec old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "Vault.img").c_str(), old, 0), 0);
    const JSON previous = c.carriedForward ? driveFile("image bytes") : JSON();
    // The hook runs between hashing and the next step: the check of the drive copy if there is a
    // matching previous item, the copy itself if not. It is replaced in each round because it
    // refers to that round's case.
    run.observer.imageHashed = [&](RunContext&) { writeFile(dir / "Vault.img", c.written); };
    EXPECT_EQ(failure([&] {
                ImageCopy(run).copy(source("Vault", "image", dir / "Vault.img", "01 Vault"),
                                    c.carriedForward ? &previous : nullptr);
              }),
              c.failure);
    // Clears what this case may have staged, so the next one starts without a staging folder.
    removeTree(*run.stage + "/01 Vault");
  }
}

TEST_F(SourceFilesTest, AnImageMustBeADetachedRegularFile) {
  writeFile(dir / "Vault.img", "image bytes");
  // The link leads to a perfectly good image, yet it is refused with the same message as a missing
  // file.
  ASSERT_EQ(::symlink((dir / "Vault.img").c_str(), (dir / "Link.img").c_str()), 0);
  EXPECT_EQ(failure([&] {
              ImageCopy(run).copy(source("Vault", "image", dir / "Link.img", "00 V"), nullptr);
            }),
            "Vault: source file is missing or is a link");
  EXPECT_EQ(failure([&] {
              ImageCopy(run).copy(source("Vault", "image", dir / "None.img", "00 V"), nullptr);
            }),
            "Vault: source file is missing or is a link");
  platform.attached.insert(dir / "Vault.img");
  EXPECT_EQ(failure([&] {
              ImageCopy(run).copy(source("Vault", "image", dir / "Vault.img", "00 V"), nullptr);
            }),
            "Vault: close the disk image before backing up");
  // All three refusals come before the staging folder is made, so a rejected source leaves nothing
  // behind.
  EXPECT_FALSE(exists(*run.stage + "/00 V"));
}

TEST_F(SourceFilesTest, AnImageAttachedWhileCopyingFailsTheWorker) {
  writeFile(dir / "Vault.img", "image bytes");
  // The image is not attached when the copy starts, so the check at the start passes; it becomes
  // attached when the copy command ends, which a second check has to notice.
  run.observer.commandEnded = [&](RunContext&, const std::string& stage) {
    EXPECT_EQ(stage, "Copying Vault");
    platform.attached.insert(dir / "Vault.img");
  };
  EXPECT_EQ(failure([&] {
              ImageCopy(run).copy(source("Vault", "image", dir / "Vault.img", "00 V"), nullptr);
            }),
            "Vault changed during backup or copy verification failed: the disk image was attached "
            "while it was copied: '" +
                dir / "Vault.img'");
}

// Adds a small source tree with a top-level and a nested file, so that differences can be placed
// at either depth.
class FolderSourceTest : public RunTest {
 protected:
  FolderSourceTest() {
    makeDirs(dir / "Docs/sub");
    writeFile(dir / "Docs/a.txt", "alpha");
    writeFile(dir / "Docs/sub/b.txt", "beta");
  }
  // A copy of the source folder in an older point, and the item that names it.
  JSON driveFolder() {
    makeDirs(run.base + "/Points/old/00 Docs", 0700);
    // `cp -a` keeps modes, times and links, so the copy can match an inventory taken from the
    // source. The target must not exist yet: given an existing folder, cp would put the copy
    // inside it as Docs/Docs. Call this once per test.
    const ProcessResult copy =
        runProcess({"/bin/cp", "-a", dir / "Docs", run.base + "/Points/old/00 Docs/Docs"});
    EXPECT_EQ(copy.status, 0) << copy.err;
    return JSON::object({{"kind", "directory"},
                         {"inventory", Files::inventory(dir / "Docs", {}).json()},
                         {"path", "Points/old/00 Docs/Docs"}});
  }
  // Initialized before the constructor's body runs, so the folder does not exist yet at this
  // point; just its path goes in.
  const JSON docs = source("Docs", "folder", dir.path() + "/Docs", "00 Docs");
};

TEST_F(FolderSourceTest, AnUnchangedFolderIsCarriedForwardAChangedOneStaged) {
  const JSON previous = driveFolder();
  WorkerResult carried = FolderCopy(run).copy(docs, &previous);
  EXPECT_FALSE(carried.changed);
  EXPECT_EQ(carried.desc, previous);

  writeFile(dir / "Docs/a.txt", "alpha 2");
  WorkerResult staged = FolderCopy(run).copy(docs, &previous);
  EXPECT_TRUE(staged.changed);
  EXPECT_EQ(*staged.desc.getString("kind"), "directory");
  EXPECT_EQ(*staged.desc.getString("local"), *run.stage + "/00 Docs/Docs");
  EXPECT_EQ(readFile(*run.stage + "/00 Docs/Docs/a.txt"), "alpha 2");
  // The inventory is held apart; an empty object stands in its place.
  EXPECT_EQ(*staged.desc.get("inventory"), JSON(JSON::Object()));
  ASSERT_TRUE(staged.inventory);
  EXPECT_EQ(staged.inventory->json(), Files::inventory(dir / "Docs", {}).json());
}

TEST_F(FolderSourceTest, APreviousItemOfAnotherKindOrADamagedCopyIsNotCarried) {
  JSON previous = driveFolder();
  // Apart from the kind, the item still fits the source and the drive copy, so the kind alone
  // decides.
  JSON asFile = previous;
  asFile.set("kind", "file");
  EXPECT_TRUE(FolderCopy(run).copy(docs, &asFile).changed);

  // A staging folder that already exists makes the next copy fail with "File exists", so it has to
  // go between two copies that stage.
  removeTree(*run.stage + "/00 Docs");
  // The source is untouched and still equals the recorded inventory; the damage is on the drive,
  // so comparing the source alone would wrongly carry the item forward.
  writeFile(run.base + "/Points/old/00 Docs/Docs/sub/b.txt", "bet");
  EXPECT_TRUE(FolderCopy(run).copy(docs, &previous).changed);
}

TEST_F(FolderSourceTest, AQuarantineDifferenceIsANoticeRecordedOnce) {
  JSON previous = driveFolder();
  // A reference into `previous`: the recorded inventory is altered, not a file. The record then
  // disagrees with both the source and the drive copy, hence the two notices below.
  JSON& entry = (*previous.get("inventory"))["a.txt"];
  entry["xattrs"].set("com.apple.quarantine", std::string(64, 'a'));

  // The second round meets the same differences again. Two notices and two events at the end, not
  // four, show that a repeated notice is dropped.
  for (int round = 0; round < 2; ++round) {
    EXPECT_FALSE(FolderCopy(run).copy(docs, &previous).changed) << "round " << round;
  }
  const JSON notices = *run.status().get("metadataNotices");
  EXPECT_EQ(notices,
            JSON::array({"Docs: quarantine metadata differs on 1 entries; security attributes "
                         "left intact",
                         "Existing documents: quarantine metadata differs on 1 entries; security "
                         "attributes left intact"}));
  int noticeEvents = 0;
  for (const auto& [stage, detail] : events()) noticeEvents += stage == "Metadata notice";
  EXPECT_EQ(noticeEvents, 2);
}

// An operating-system error met in a source's work names the source and
// the path it concerns.
TEST_F(FolderSourceTest, AnOperatingSystemErrorOfABackupNamesTheSourceAndThePath) {
  // Creating the folder a second time fails with errno 17, EEXIST, the number expected in the
  // message.
  makeDirs(*run.stage + "/00 Docs", 0700);  // the source's staging folder is taken
  RunStart start;
  start.sources = {docs};
  start.order = {"Docs"};
  EXPECT_EQ(failure([&] { BackupRun(run).backup(start); }),
            "other: Docs: [Errno 17] File exists: '" + *run.stage + "/00 Docs'");
}

TEST_F(FolderSourceTest, AFolderMustBeARealFolder) {
  ASSERT_EQ(::symlink((dir / "Docs").c_str(), (dir / "Linked").c_str()), 0);
  writeFile(dir / "file", "x");
  // A link to a real folder, a plain file and a missing path are all refused with one message.
  for (const char* path : {"Linked", "file", "missing"}) {
    EXPECT_EQ(failure([&] {
                FolderCopy(run).copy(source("Docs", "folder", dir / path, "00 D"), nullptr);
              }),
              "Docs: source folder is unavailable")
        << path;
  }
}

// Without a previous folder the copy is made while the source's first
// inventory is read: the inventory's failure is reported as if it had been
// read first (a copy tool that would never end is stopped for it), and a
// copy that fails beside a sound inventory reports its own failure.
TEST_F(FolderSourceTest, AFirstCopyMadeWhileTheSourceIsReadReportsTheFirstFailure) {
  const std::string pipe = dir / "Docs/sub/pipe";
  const std::string unsupported = "Unsupported special file in source: " + pipe + " (FIFO)";
  // `copy` is the command run in place of the tree copy. With `sleep 100000` the test ends in
  // reasonable time just if the command is stopped once the inventory has failed. Where both fail,
  // the inventory's message wins over the exit status.
  const struct {
    const char* name;
    bool pipeInSource;
    std::vector<std::string> copy;
    std::string failure;
  } cases[] = {
      {"source refused, copy never ends", true, {"/bin/sleep", "100000"}, unsupported},
      {"source refused, copy fails", true, {"/bin/sh", "-c", "exit 3"}, unsupported},
      {"source sound, copy fails",
       false,
       {"/bin/sh", "-c", "exit 3"},
       "Copying Docs failed (exit 3)"},
  };
  for (const auto& c : cases) {
    ::unlink(pipe.c_str());
    if (c.pipeInSource) {
      ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    }
    removeTree(*run.stage + "/00 Docs");
    // Has to be set before the copy, which asks for its command here; the source and target it is
    // given are ignored.
    platform.copyTree = [&](const std::string&, const std::string&) { return c.copy; };
    EXPECT_EQ(failure([&] { FolderCopy(run).copy(docs, nullptr); }), c.failure) << c.name;
  }
}

// The failure says whether the source changed or the copy differs, where,
// and what differs there.
TEST_F(FolderSourceTest, AFolderThatChangesWhileCopiedFailsTheWorkerNamingTheEntry) {
  const std::string copy = *run.stage + "/00 Docs/Docs";
  const std::string failed = "Docs changed during backup or verification failed: ";
  // Each change is made after the tree copy and before the comparison. The prefix tells which side
  // moved: "the source changed" for edits under `dir`, "the staged copy differs" for edits under
  // `copy`. When a whole folder is missing, the folder is named, not the file in it.
  const struct {
    const char* name;
    std::function<void()> change;  // right after the tree copy
    std::string failure;
  } cases[] = {
      {"source file added", [&] { writeFile(dir / "Docs/new.txt", "late"); },
       failed + "the source changed at new.txt (added)"},
      {"source file rewritten", [&] { writeFile(dir / "Docs/sub/b.txt", "BETA"); },
       failed + "the source changed at sub/b.txt (content)"},
      {"source file removed", [&] { ::unlink((dir / "Docs/a.txt").c_str()); },
       failed + "the source changed at a.txt (removed)"},
      {"copy's mode differs", [&] { ::chmod((copy + "/sub/b.txt").c_str(), 0600); },
       failed + "the staged copy differs at sub/b.txt (mode)"},
      {"copy's link target differs",
       [&] {
         ::unlink((copy + "/ln").c_str());
         // The source's link points to a.txt, so both sides hold a link of the same name and
         // differ just in its target.
         ASSERT_EQ(::symlink("sub/b.txt", (copy + "/ln").c_str()), 0);
       },
       failed + "the staged copy differs at ln (link target)"},
      {"copy lacks a folder", [&] { removeTree(copy + "/sub"); },
       failed + "the staged copy differs at sub (removed)"},
      // A special file is where it is found, and no inventory holds one.
      {"copy holds a pipe",
       [&] {
         ::unlink((copy + "/sub/b.txt").c_str());
         ASSERT_EQ(::mkfifo((copy + "/sub/b.txt").c_str(), 0600), 0);
       },
       failed + "the staged copy differs at sub/b.txt (FIFO in place of a file)"},
      {"source file became a pipe",
       [&] {
         ::unlink((dir / "Docs/sub/b.txt").c_str());
         ASSERT_EQ(::mkfifo((dir / "Docs/sub/b.txt").c_str(), 0600), 0);
       },
       failed + "the source changed at sub/b.txt (FIFO in place of a file)"},
  };
  for (const auto& c : cases) {
    // Puts the source back to one known state, since earlier cases rewrite, remove or add files in
    // it.
    writeFile(dir / "Docs/a.txt", "alpha");
    ::unlink((dir / "Docs/sub/b.txt").c_str());
    // The old entry was unlinked first because a case can leave a pipe under this name, and
    // opening a pipe for writing waits for a reader.
    writeFile(dir / "Docs/sub/b.txt", "beta");
    ::unlink((dir / "Docs/new.txt").c_str());
    ::unlink((dir / "Docs/ln").c_str());
    ASSERT_EQ(::symlink("a.txt", (dir / "Docs/ln").c_str()), 0);
    removeTree(*run.stage + "/00 Docs");
    // The hook can be called for other commands too; acting on the copy stage alone keeps the
    // change from coming before the copy is complete.
    run.observer.commandEnded = [&](RunContext&, const std::string& stage) {
      if (stage == "Copying Docs") c.change();
    };
    EXPECT_EQ(failure([&] { FolderCopy(run).copy(docs, nullptr); }), c.failure) << c.name;
  }
}

}  // namespace

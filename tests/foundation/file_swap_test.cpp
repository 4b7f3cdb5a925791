// Files put in place whole: a failure at any step leaves the old file as it
// was and no temporary file behind, and the new bytes are on the disk before
// the file takes its name.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "foundation/file_swap.h"
#include "support/file_ops_recorded.h"
#include "support/temp_dir.h"

namespace {

const std::string kOld = "the old contents";
const std::string kNew(200000, 'n');  // more than one piece of a copy

struct Step {
    const char* name;
    FileOpEvent::Kind kind;
};

const Step kSteps[] = {
    {"create", FileOpEvent::kCreate},
    {"write", FileOpEvent::kWrite},
    {"flush", FileOpEvent::kFlush},
    {"rename", FileOpEvent::kMove},
};

TEST(FileSwapTest, AFailureAtAnyStepKeepsTheOldFileAndLeavesNoTemporaryFile) {
    for (const Step& step : kSteps) {
        SCOPED_TRACE(step.name);
        TempDir dir;
        WriteFileBytes(dir / "data.bin", kOld);
        WriteFileBytes(dir / "source.bin", kNew);
        FileOpFaultScope faults;

        FileOpFault::Set(step.kind, 1, ERROR_DISK_FULL);
        EXPECT_FALSE(ReplaceFileContents((dir / "data.bin").c_str(), kNew.data(), kNew.size()));
        EXPECT_TRUE(FileOpFault::Met());
        EXPECT_EQ(ReadFileBytes(dir / "data.bin"), kOld);

        FileOpFault::Set(step.kind, 1, ERROR_DISK_FULL);
        DWORD error = 0;
        EXPECT_FALSE(CopyFileWhole((dir / "source.bin").c_str(), (dir / "data.bin").c_str(),
                                   (dir / "data.part").c_str(), true, &error));
        EXPECT_EQ(error, DWORD(ERROR_DISK_FULL));
        EXPECT_EQ(ReadFileBytes(dir / "data.bin"), kOld);

        EXPECT_EQ(SortedFileNames(dir.path()), (std::vector<std::string>{"data.bin", "source.bin"}));
    }
}

TEST(FileSwapTest, NewBytesAreFlushedBeforeTheFileTakesItsName) {
    TempDir dir;
    WriteFileBytes(dir / "data.bin", kOld);
    FileOpFaultScope faults;
    FileOpRecorder::Start();
    ASSERT_TRUE(ReplaceFileContents((dir / "data.bin").c_str(), kNew.data(), kNew.size()));
    std::vector<FileOpEvent> events = FileOpRecorder::Stop();

    std::string temporary = dir / "data.bin.tmp";
    std::vector<FileOpEvent::Kind> kinds;
    for (const FileOpEvent& event : events) {
        kinds.push_back(event.kind);
        EXPECT_EQ(event.path, temporary);
    }
    using K = FileOpEvent;
    EXPECT_EQ(kinds, (std::vector<FileOpEvent::Kind>{K::kCreate, K::kWrite, K::kWrite, K::kWrite, K::kWrite,
                                                       K::kFlush, K::kClose, K::kMove}));
    EXPECT_EQ(events.back().target, dir / "data.bin");
    EXPECT_EQ(ReadFileBytes(dir / "data.bin"), kNew);
}

FILETIME WriteTimeOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
    return data.ftLastWriteTime;
}

TEST(FileSwapTest, ACopyKeepsItsSourcesTimeAndReplacesOnlyWhenAsked) {
    TempDir dir;
    WriteFileBytes(dir / "source.bin", kNew);
    FILETIME old = {0x12345678u, 0x01D00000u};
    HANDLE source = CreateFileA((dir / "source.bin").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0,
                                nullptr);
    ASSERT_NE(source, INVALID_HANDLE_VALUE);
    SetFileTime(source, nullptr, nullptr, &old);
    CloseHandle(source);

    ASSERT_TRUE(CopyFileWhole((dir / "source.bin").c_str(), (dir / "copy.bin").c_str(), nullptr, false));
    EXPECT_EQ(ReadFileBytes(dir / "copy.bin"), kNew);
    FILETIME copied = WriteTimeOf(dir / "copy.bin");
    EXPECT_EQ(CompareFileTime(&copied, &old), 0);

    WriteFileBytes(dir / "taken.bin", kOld);
    DWORD error = 0;
    EXPECT_FALSE(CopyFileWhole((dir / "source.bin").c_str(), (dir / "taken.bin").c_str(), nullptr, false, &error));
    EXPECT_EQ(error, DWORD(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(ReadFileBytes(dir / "taken.bin"), kOld);
    EXPECT_EQ(SortedFileNames(dir.path()), (std::vector<std::string>{"copy.bin", "source.bin", "taken.bin"}));
}

TEST(FileSwapTest, AStreamedWriterThatIsNotCommittedLeavesNothing) {
    TempDir dir;
    WriteFileBytes(dir / "data.bin", kOld);
    {
        WholeFileWriter writer(dir / "data.bin", dir / "data.part");
        ASSERT_TRUE(writer.Write(kNew));
        EXPECT_TRUE(FileExists(dir / "data.part"));
    }
    EXPECT_EQ(SortedFileNames(dir.path()), (std::vector<std::string>{"data.bin"}));
    EXPECT_EQ(ReadFileBytes(dir / "data.bin"), kOld);

    // A folder that cannot be written: the writer says so from the start.
    WholeFileWriter nowhere(dir / "missing\\data.bin");
    EXPECT_FALSE(nowhere.ok());
    EXPECT_FALSE(nowhere.Write(kNew));
    EXPECT_FALSE(nowhere.Commit());
    EXPECT_EQ(nowhere.error(), DWORD(ERROR_PATH_NOT_FOUND));
}

// Another program that holds the target for a moment without sharing it (a
// virus scanner, a backup) refuses its replacement while it holds it: the
// rename is tried again for a moment before the commit fails. A target
// refused outright is not waited for: the commit fails at its first rename.
TEST(FileSwapTest, ATargetHeldForAMomentIsStillReplaced) {
    TempDir dir;
    std::string path = dir / "data.bin";
    WriteFileBytes(path, kOld);
    FileOpFaultScope faults;
    FileOpFault::Set(FileOpEvent::kMove, 1, ERROR_SHARING_VIOLATION);
    EXPECT_TRUE(ReplaceFileContents(path.c_str(), kNew.data(), kNew.size()));
    EXPECT_EQ(ReadFileBytes(path), kNew);

    FileOpFault::Set(FileOpEvent::kMove, 1, ERROR_ACCESS_DENIED);
    FileOpRecorder::Start();
    EXPECT_FALSE(ReplaceFileContents(path.c_str(), kOld.data(), kOld.size()));
    size_t moves = 0;
    for (const FileOpEvent& event : FileOpRecorder::Stop()) moves += event.kind == FileOpEvent::kMove;
    EXPECT_EQ(moves, 1u) << "no second try of a refused rename";
    EXPECT_EQ(ReadFileBytes(path), kNew);

    FileOpFault::SetLasting(FileOpEvent::kMove, ERROR_SHARING_VIOLATION);
    WholeFileWriter writer(path);
    writer.Write(kOld);
    EXPECT_FALSE(writer.Commit());
    EXPECT_EQ(writer.error(), DWORD(ERROR_SHARING_VIOLATION));
    FileOpFault::Clear();
    EXPECT_EQ(ReadFileBytes(path), kNew);
}

}  // namespace

#include "engine_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "database/job_history_layout.h"

namespace enginetest {

const FIELD4INFO* const kJobFields = kJobHistoryFields;
const TAG4INFO* const kJobTags = kJobHistoryTags;

std::string MakeTempFolder() {
    static int counter = 0;
#ifdef _WIN32
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    std::string folder = std::string(base) + "c4test_" + std::to_string(GetCurrentProcessId()) + "_" +
                         std::to_string(++counter) + "\\";
    CreateDirectoryA(folder.c_str(), nullptr);
#else
    const char* t = std::getenv("TMPDIR");
    std::string folder = std::string(t && *t ? t : "/tmp") + "/c4test_" + std::to_string(getpid()) + "_" +
                         std::to_string(++counter) + "/";
    mkdir(folder.c_str(), 0700);
#endif
    return folder;
}

void RemoveFolder(const std::string& folder) {
#ifdef _WIN32
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::string n = fd.cFileName;
            if (n != "." && n != "..") DeleteFileA((folder + n).c_str());
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryA(folder.c_str());
#else
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") unlink((folder + n).c_str());
        }
        closedir(dir);
    }
    rmdir(folder.c_str());
#endif
}

std::vector<unsigned char> ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string ThisExecutableFolder() {
#ifdef _WIN32
    char buf[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, buf, MAX_PATH);
    std::string p(buf, n);
    return p.substr(0, p.find_last_of("\\/") + 1);
#else
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    std::string p(buf, n > 0 ? static_cast<size_t>(n) : 0);
    return p.substr(0, p.find_last_of('/') + 1);
#endif
}

void EngineTest::SetUp() {
    std::memset(block_, 0, sizeof(block_));
    ASSERT_EQ(0, code4initLow(c4(), nullptr, C4_INTERFACE_VERSION, C4_SESSION_BLOCK_SIZE, 0));
    folder_ = MakeTempFolder();
    code4logFileSet(c4(), (folder_ + "engine.log").c_str());
}

void EngineTest::TearDown() {
    code4initUndo(c4());
    RemoveFolder(folder_);
}

DATA4* EngineTest::CreateJobs(const std::string& name) {
    code4errorCode(c4(), 0);
    DATA4* d = d4create(c4(), Path(name).c_str(), kJobFields, kJobTags);
    EXPECT_NE(nullptr, d);
    EXPECT_EQ(0, ErrorCode());
    return d;
}

void EngineTest::AssignText(DATA4* d, const char* field, const std::string& text) {
    FIELD4* f = d4field(d, field);
    ASSERT_NE(nullptr, f) << field;
    char* p = f4ptr(f);
    size_t len = f4len(f);
    std::memset(p, ' ', len);
    std::memcpy(p, text.data(), std::min(len, text.size()));
    d4changed(d, 1);
}

std::string EngineTest::Text(DATA4* d, const char* field) {
    FIELD4* f = d4field(d, field);
    if (!f) return "?";
    std::string s(f4ptr(f), f4len(f));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

void EngineTest::AppendJob(DATA4* d, const JobRow& r) {
    ASSERT_EQ(0, d4lockAllInternal(d, 1));
    d4appendStart(d, 0);
    d4blank(d);
    AssignText(d, "APPCAT", r.appcat);
    AssignText(d, "CLIENT", r.client);
    AssignText(d, "NUMBER", r.number);
    AssignText(d, "DESC", r.desc);
    AssignText(d, "USER", r.user);
    AssignText(d, "MACHINE", r.machine);
    AssignText(d, "APP", r.app);
    AssignText(d, "COMMENT", r.comment);
    c4ltoa45(r.start, f4ptr(d4field(d, "START")), 10);
    c4ltoa45(r.end, f4ptr(d4field(d, "END")), 10);
    f4assignInt(d4field(d, "ET"), r.et);
    f4assignInt(d4field(d, "BT"), r.bt);
    f4assignInt(d4field(d, "KEYS"), r.keys);
    f4assignDouble(d4field(d, "RATE"), r.rate);
    ASSERT_EQ(0, d4append(d));
    d4unlock(d);
}

std::vector<long> EngineTest::Walk(DATA4* d, const char* tag) {
    d4tagSelect(d, tag ? d4tag(d, tag) : nullptr);
    std::vector<long> out;
    for (int r = d4top(d); r == 0; r = d4skip(d, 1)) out.push_back(d4recNoLow(d));
    return out;
}

std::vector<long> EngineTest::ExpectedOrder(DATA4* d, const char* tagName) {
    TAG4* tag = d4tag(d, tagName);
    std::string expr = t4expr(tag);
    bool desc = t4descending(tag) != 0;
    FIELD4* f = d4field(d, expr.c_str());
    std::vector<std::pair<std::string, long>> text;
    std::vector<std::pair<double, long>> num;
    bool isText = f4type(f) == 'C';
    d4tagSelect(d, nullptr);
    for (int r = d4top(d); r == 0; r = d4skip(d, 1)) {
        if (isText) text.emplace_back(std::string(f4ptr(f), f4len(f)), d4recNoLow(d));
        else num.emplace_back(f4double(f), d4recNoLow(d));
    }
    std::vector<long> out;
    auto order = [desc](const auto& a, const auto& b) {
        if (a.first != b.first) return desc ? a.first > b.first : a.first < b.first;
        return a.second < b.second;  // equal keys in record order
    };
    if (isText) {
        std::sort(text.begin(), text.end(), order);
        for (auto& p : text) out.push_back(p.second);
    } else {
        std::sort(num.begin(), num.end(), order);
        for (auto& p : num) out.push_back(p.second);
    }
    return out;
}

}  // namespace enginetest

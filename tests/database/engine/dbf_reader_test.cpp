// Another dBASE reader (python3-dbf) reads what the engine wrote.
#include <cstdio>
#include <sstream>

#include "engine_fixture.h"

using namespace enginetest;

TEST_F(EngineTest, AnotherDbaseReaderReadsEveryFieldTheEngineWrote) {
    DATA4* d = CreateJobs();
    JobRow a;
    a.appcat = "Drafting";
    a.client = "O'Hara & Sons";
    a.number = "J-1001";
    a.desc = "Plan \"A\".dwg";
    a.user = "anna";
    a.app = "AutoCAD";
    a.comment = std::string(254, 'x') + "y";  // the full 255 characters
    a.start = 1700000000;
    a.end = 2147483647;
    a.et = -5;
    a.bt = 3600;
    a.keys = -1;
    a.rate = 42.125;
    AppendJob(d, a);
    JobRow b = a;
    b.client = "Zeta";
    b.comment = "";
    b.start = 0;
    b.rate = -0.5;
    AppendJob(d, b);
    ASSERT_EQ(0, d4close(d));

    std::string command = "/usr/bin/python3 " + std::string(HL_ENGINE_TEST_DIR) + "/read_with_dbf.py " +
                          Path("jobhistory.dbf");
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(nullptr, p);
    std::string out;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof(buf), p)) out.append(buf, n);
    ASSERT_EQ(0, pclose(p)) << out;
    std::istringstream lines(out);
    std::string line1, line2;
    std::getline(lines, line1);
    std::getline(lines, line2);
    auto expected = [](const JobRow& r) {
        std::ostringstream s;
        s << r.appcat << "\t\t\t0\t" << r.client << "\t" << r.number << "\t" << r.desc << "\t" << r.user << "\t"
          << r.machine << "\t" << r.app << "\t\t" << r.start << "\t" << r.end << "\t" << r.et << "\t" << r.bt << "\t"
          << r.keys << "\t0\t" << r.comment << "\t" << r.rate << "\t0";
        return s.str();
    };
    EXPECT_EQ(expected(a), line1);
    EXPECT_EQ(expected(b), line2);
}

// What the benchmark's desktop process makes.
#pragma once

constexpr char kBenchReadyClass[] = "HlBenchReady";
constexpr int kBenchOtherWindows = 300;
constexpr int kBenchChildrenPerOtherWindow = 3;
constexpr int kBenchDocumentsPerApplication = 10;

// What the benchmarks of the registered module share: programs run without a shell, the module
// registered in a registry of the benchmark's own, generated trees, and the process's peak memory.
#pragma once

#include <string>
#include <vector>

namespace bench {

// Runs argv without a shell; stdout is returned when keepOutput, stderr goes to /dev/null. Throws
// when the program cannot start or exits with anything but 0.
std::string Run(const std::vector<std::string>& argv, bool keepOutput = false);
// As Run, with the output dropped; returns the processor time (user and system) the program used.
double RunForCpuSeconds(const std::vector<std::string>& argv);
// The processor time this process has used so far.
double ProcessCpuSeconds();

// Once per process: the module (RILO_PATH) registered in a registry of its own, COM up in the MTA.
void StartCom();

// dirs directories "dir<d>" of files "file<f>.txt" each, with one line of text, under root.
void WriteTree(const std::string& root, int dirs, int files);

// The process's peak resident memory in KiB, and a new start for it from the current size.
long PeakRssKb();
void ResetPeakRss();

}  // namespace bench

// The console reporter of the benchmarks: it prints as Google Benchmark's own does and keeps
// the counters of the last benchmark run that succeeded, so that main can print the times a
// benchmark measured against its bare baseline, and their ratio, after the table.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace qvbench {

class CounterReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override;
  // The counter of the last run that succeeded (0 when there is none).
  double Counter(const std::string& name) const;

 private:
  std::map<std::string, double> counters_;
};

}  // namespace qvbench

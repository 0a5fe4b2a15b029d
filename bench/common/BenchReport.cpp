/*
 * Copies the counters of successful iteration runs into one map before the table is printed; a
 * later run overwrites equal names and leaves the others.
 */
#include "bench/common/BenchReport.h"

namespace qvbench {

void CounterReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& r : runs)
    if (!r.error_occurred && r.run_type == Run::RT_Iteration)
      for (const auto& [name, counter] : r.counters) counters_[name] = static_cast<double>(counter);
  ConsoleReporter::ReportRuns(runs);
}

double CounterReporter::Counter(const std::string& name) const {
  auto it = counters_.find(name);
  return it == counters_.end() ? 0.0 : it->second;
}

}  // namespace qvbench

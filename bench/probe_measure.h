// Time and peak memory of a probe's one case (one case per process, so the
// peak is the case's own).
#pragma once

#include <sys/resource.h>

#include <chrono>

namespace zizi_bench {

class ProbeMeasure {
 public:
  double Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }
  static double PeakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace zizi_bench

#include "Yardstick.h"

// The yardstick is measured before any job so that every job is reported in the same unit.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    kpBench::yardstickSeconds();
    kpBench::registerJobs();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The benchmark groups, registered by main in the order they run.
#pragma once

namespace bench {

void registerStoreBenchmarks();
void registerScreenBenchmarks();

}  // namespace bench

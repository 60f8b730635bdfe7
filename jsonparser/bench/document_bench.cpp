// Reading a resource into a document: as it is, read once, and with one number beyond a double's
// range among its members, which nlohmann refuses, so that the text is read a second time behind
// a mask.
#include "power_resource.hpp"

#include <libjsonparser/json_document.hpp>

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace tarvolin::monitoring_modules;

// Argument 0: the resource as it is; 1: with a member "Peak": 1e400 at its end.
std::string text_of(const benchmark::State& state) {
    std::string text = libjsonparser::bench::power_resource_text();
    if (state.range(0) == 1) {
        text.insert(text.size() - 1, R"(, "Peak": 1e400)");
    }
    return text;
}

void read_document(benchmark::State& state) {
    const std::string text = text_of(state);
    for (auto _ : state) {
        auto document = libjsonparser::read_json_document(text);
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

}  // namespace

BENCHMARK(read_document)->Arg(0)->Arg(1);

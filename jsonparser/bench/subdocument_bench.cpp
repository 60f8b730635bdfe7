// A sub-document of a cached resource, handed out by sharing the parsed document, against the
// same sub-document made by writing its part out and parsing it again.
#include "power_resource.hpp"

#include <libjsonparser/json_value.hpp>
#include <libjsonparser/jsonpointer_parser.hpp>
#include <libjsonparser/parser_factories.hpp>

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace tarvolin::monitoring_modules;

const auto& resource() {
    static const auto parser = libjsonparser::create_jsonpointer_parser(libjsonparser::bench::power_resource_text());
    return *parser;
}

// Index 75 must stay below the 190 elements that resource_text() writes, or the query finds
// nothing.
const char* query_of(const benchmark::State& state) { return state.range(0) == 0 ? "" : "PowerSupplies.75"; }

void shared_subdocument(benchmark::State& state) {
    const auto& parser = resource();
    const std::string query = query_of(state);
    for (auto _ : state) {
        auto sub = parser.get_object(query);
        benchmark::DoNotOptimize(sub);
    }
}

void dump_and_reparse(benchmark::State& state) {
    // perform_query is not part of parser_interface, hence the cast. It raises std::bad_cast if
    // resource() ever returns another parser type.
    const auto& parser = dynamic_cast<const libjsonparser::jsonpointer_parser&>(resource());
    const std::string query = query_of(state);
    for (auto _ : state) {
        // An iteration covers the query, writing the text, parsing it and destroying the previous
        // result's tree, so the cost grows with the size of the selected part.
        auto sub = libjsonparser::create_jsonpointer_parser(
            libjsonparser::compact_json(parser.perform_query(query)));
        benchmark::DoNotOptimize(sub);
    }
}

// Exists for the counter, not for its time: the loop must still run for the benchmark to count as
// executed, and one iteration is enough.
void report_size(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(resource().str());
    }
    state.counters["bytes"] = static_cast<double>(resource().str().size());
}

}  // namespace

// Argument 0: the whole resource (the resource client's every access); 1: one power supply.
BENCHMARK(shared_subdocument)->Arg(0)->Arg(1);
BENCHMARK(dump_and_reparse)->Arg(0)->Arg(1);
BENCHMARK(report_size)->Iterations(1);

BENCHMARK_MAIN();

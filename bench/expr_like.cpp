// like_match against the plain C++ string searches that answer the same question: a prefix
// pattern against a prefix compare, '%word%' against std::string::find, and a pattern with many
// '%' runs that a recursive matcher would take exponential time on.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "expr/like_match.h"

namespace {

// Column values of a realistic length, most without the searched word.
std::vector<std::string> subjects() {
    std::vector<std::string> out;
    for (int i = 0; i < 64; i++) {
        std::string s = "customer " + std::to_string(i * 7919) + " street " + std::to_string(i) + " city";
        if (i % 8 == 0)
            s += " needle";
        out.push_back(s);
    }
    return out;
}

void BM_like_prefix(benchmark::State& state) {
    std::vector<std::string> s = subjects();
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(like_match(s[i++ & 63].c_str(), "customer 7%", '\0'));
}
BENCHMARK(BM_like_prefix);

void BM_compare_prefix(benchmark::State& state) {
    std::vector<std::string> s = subjects();
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(std::string_view(s[i++ & 63]).starts_with("customer 7"));
}
BENCHMARK(BM_compare_prefix);

void BM_like_contains(benchmark::State& state) {
    std::vector<std::string> s = subjects();
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(like_match(s[i++ & 63].c_str(), "%needle%", '\0'));
}
BENCHMARK(BM_like_contains);

void BM_find_contains(benchmark::State& state) {
    std::vector<std::string> s = subjects();
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(s[i++ & 63].find("needle") != std::string::npos);
}
BENCHMARK(BM_find_contains);

// 'aaa...a' against '%a%a%a%a%b': no match, found in time bounded by the two lengths.
void BM_like_many_runs(benchmark::State& state) {
    std::string subject(static_cast<size_t>(state.range(0)), 'a');
    for (auto _ : state)
        benchmark::DoNotOptimize(like_match(subject.c_str(), "%a%a%a%a%b", '\0'));
}
BENCHMARK(BM_like_many_runs)->Arg(64)->Arg(1024);

} // namespace

// The tag lists the views rebuild on every frame while the user types: the
// known tags, the library's category groups and the completions of "ki",
// over 100,000 cached samples with 3 tags each (2,000 distinct tags) and a
// 500-entry dictionary. The memoized forms with the state unchanged between
// calls, the fresh computations, and the first call after a change.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "gui_app/metadata_tags/lists.h"

namespace {

namespace mt = ombrel::gui_app::metadata_tags;
using Clock = std::chrono::steady_clock;

struct TagWorld {
  mt::TagCache cache;
  mt::TagDictionary dictionary;
  mt::CollapsedTagCategories collapsed{"prefix"};
};

TagWorld make_world() {
  std::vector<std::string> names;
  const char* stems[] = {"kick", "kit", "snare", "hat", "pad", "dark", "warm", "loop", "bass", "vox"};
  for (int i = 0; i < 2000; ++i) names.push_back(std::string(stems[i % 10]) + "-" + std::to_string(i));
  mt::TagMap map;
  for (int s = 0; s < 100'000; ++s) {
    map["/library/pack" + std::to_string(s % 97) + "/sample" + std::to_string(s) + ".wav"] = {
        names[(s * 7) % 2000], names[(s * 13 + 1) % 2000], names[(s * 31 + 2) % 2000]};
  }
  mt::TagDictionaryMap dictionary;
  const char* categories[] = {"sound-type", "character", "prefix", "tuning-scale", "drums"};
  for (int i = 0; i < 500; ++i) dictionary[names[i * 4]] = categories[i % 5];
  return {mt::TagCache(std::move(map)), mt::TagDictionary(std::move(dictionary)), {"prefix"}};
}

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

template <class F>
double time_once(F&& f) {
  const auto start = Clock::now();
  benchmark::DoNotOptimize(f());
  return micros(Clock::now() - start);
}

void BM_TagListsMemoVsFresh(benchmark::State& state) {
  auto world = make_world();
  double known = 0, groups = 0, completions = 0, known_fresh = 0, groups_fresh = 0, completions_fresh = 0,
         rebuild = 0;
  std::int64_t calls = 0;
  int flip = 0;
  for (auto _ : state) {
    // The first call after a change (one tag added to one sample): the
    // groups, which compute the known tags too.
    world.cache.insert_or_assign("/library/changed.wav", {flip++ % 2 ? "kick-0" : "kit-1"});
    rebuild += time_once([&] { return mt::tag_library_groups(world.cache, world.dictionary, world.collapsed).size(); });
    // The memo valid: as between rebuilds while the user types.
    known += time_once([&] { return mt::known_tags(world.cache, world.dictionary).size(); });
    groups += time_once([&] { return mt::tag_library_groups(world.cache, world.dictionary, world.collapsed).size(); });
    completions += time_once([&] { return mt::tag_completions(world.cache, world.dictionary, "ki").size(); });
    known_fresh += time_once([&] { return mt::known_tags_fresh(world.cache, world.dictionary).size(); });
    groups_fresh +=
        time_once([&] { return mt::tag_library_groups_fresh(world.cache, world.dictionary, world.collapsed).size(); });
    completions_fresh += time_once([&] { return mt::tag_completions_fresh(world.cache, world.dictionary, "ki").size(); });
    ++calls;
  }
  const auto per = [&](double total) { return total / static_cast<double>(calls); };
  state.counters["known_tags_us"] = per(known);
  state.counters["groups_us"] = per(groups);
  state.counters["completions_us"] = per(completions);
  state.counters["known_tags_fresh_us"] = per(known_fresh);
  state.counters["groups_fresh_us"] = per(groups_fresh);
  state.counters["completions_fresh_us"] = per(completions_fresh);
  state.counters["rebuild_us"] = per(rebuild);
}
BENCHMARK(BM_TagListsMemoVsFresh)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();

// The benchmark cases that every unpacked packet format shares: opening to the area list and
// to the letter list of its largest area in every sort order, its last letter, a search that
// finds nothing beside its floor, and closing with read statuses saved.
#pragma once

#include <benchmark/benchmark.h>
#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "app/options.h"

#include "core/driver_set.h"

namespace tessa::bench {

// What the cases of one format need to know.
struct PacketBenchSetup {
    const char* group;                           // cases are named GROUP/... and GROUP_search/...
    std::span<const FormatEntry> formats;        // the format table the MailManager opens with
    const char* directories;                     // the scratch name of the options' directories
    std::string (*corpus)(std::size_t letters);  // the unpacked packet; empty when not written
    int largestArea;                             // the area listed as the largest; -1: most letters
    void (*floor)(benchmark::State&);            // the floor scanner of the open cases
    std::optional<Opt> walkOption;               // set to "Yes": also GROUP/open_areas:walk
};

// Registers every case of SETUP for 10k, 100k and 300k letters; with UP_TO_MILLION the floor
// and the open cases also for a million letters, to show that each step grows linearly. SETUP
// must outlive the run.
void registerPacketCases(const PacketBenchSetup& setup, bool upToMillion = false);

}  // namespace tessa::bench

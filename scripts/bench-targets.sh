#!/bin/sh
# Prints the table of performance targets from the JSON results of the benchmarks: for each
# target the measured median, the target and whether it is met. A figure that no result holds
# is "not measured"; nothing is estimated.
# Usage: bench-targets.sh RESULTS_DIR
#   RESULTS_DIR holds NAME_bench.json, as run-benchmarks.sh writes them (Google Benchmark
#   --benchmark_out, aggregates or single runs).
# Environment:
#   MUTT_RESULTS   the output of bench/mutt_compare.sh; without it the targets set against
#                  mutt are not measured.
#   BENCH_BASELINE a directory of JSON results of an earlier run; without it the QWK and SOUP
#                  figures have nothing to keep to.
#   PACKET_TMUX    the output of bench/packet_tmux_times.sh (default RESULTS_DIR/packet_tmux.txt).
set -eu
results=$1
tmux_file=${PACKET_TMUX:-$results/packet_tmux.txt}

# One line per figure: SOURCE CASE KIND KEY VALUE, with KIND "median" (an aggregate) or "run"
# (one repetition), times in ms, the case without "/iterations:N" and the like.
flatten() {
    source=$1
    shift
    for f in "$@"; do
        [ -f "$f" ] || continue
        awk -v source="$source" '
            /"benchmarks": \[/ { inside = 1; next }
            !inside { next }
            /^    \{/ { delete v; next }
            /^    \}/ {
                if (v["error_occurred"] == "true") next
                kind = "run"
                if (v["run_type"] == "aggregate") {
                    if (v["aggregate_name"] != "median") next
                    kind = "median"
                }
                name = ("run_name" in v) ? v["run_name"] : v["name"]
                gsub(/\/(iterations|repeats|min_time):[^\/]*/, "", name)
                sub(/\/(real_time|manual_time)$/, "", name)
                scale = 1
                if (v["time_unit"] == "ns") scale = 1e-6
                if (v["time_unit"] == "us") scale = 1e-3
                if (v["time_unit"] == "s") scale = 1e3
                for (k in v) {
                    if (k ~ /^(name|run_name|run_type|aggregate_name|aggregate_unit|time_unit|family_index|per_family_instance_index|repetitions|repetition_index|threads|iterations|error_occurred|error_message|cpu_time|label)$/) continue
                    value = v[k]
                    if (value !~ /^-?[0-9.]+([eE][-+]?[0-9]+)?$/) continue
                    if (k == "real_time") value *= scale
                    printf "%s %s %s %s %.17g\n", source, name, kind, k, value
                }
                next
            }
            /^      "[^"]+": / {
                line = $0
                sub(/^      "/, "", line)
                key = line
                sub(/".*/, "", key)
                value = line
                sub(/^[^"]*": /, "", value)
                sub(/,$/, "", value)
                gsub(/^"|"$/, "", value)
                v[key] = value
            }' "$f"
    done
}

{
    flatten now "$results"/*_bench.json
    if [ -n "${BENCH_BASELINE:-}" ]; then flatten base "$BENCH_BASELINE"/*_bench.json; fi
    if [ -n "${MUTT_RESULTS:-}" ] && [ -f "$MUTT_RESULTS" ]; then
        # "LETTERS PROGRAM MEDIAN_MS PEAK_MB ..." lines.
        awk '$1 ~ /^[0-9]+$/ && $2 == "mutt" && NF >= 4 {
            print "mutt mutt/" $1 " median real_time " $3
            print "mutt mutt/" $1 " median peak_MB " $4
        }' "$MUTT_RESULTS"
    fi
    if [ -f "$tmux_file" ]; then
        # "FORMAT LETTERS MEDIAN_MS PEAK_MB RUNS..." lines.
        awk '$1 ~ /^(qwk|soup)$/ && $2 ~ /^[0-9]+$/ && NF >= 4 {
            print "tmux " $1 "_tmux/" $2 " median real_time " $3
            print "tmux " $1 "_tmux/" $2 " median peak_MB " $4
        }' "$tmux_file"
    fi
} | awk '
    # The median of each figure: the aggregate where there is one, else of the single runs.
    {
        id = $1 SUBSEP $2 SUBSEP $4
        if ($3 == "median") { med[id] = $5; next }
        runs[id] = runs[id] " " $5
    }
    function median(list,    n, a, i, j, t) {
        n = split(list, a, " ")
        for (i = 2; i <= n; i++)
            for (j = i; j > 1 && a[j - 1] + 0 > a[j] + 0; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
        return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    function has(source, name, key) {
        return ((source SUBSEP name SUBSEP key) in med) || ((source SUBSEP name SUBSEP key) in runs)
    }
    function get(source, name, key,    id) {
        id = source SUBSEP name SUBSEP key
        return (id in med) ? med[id] : median(runs[id])
    }
    function row(what, measured, target, status) {
        printf "%-50s %16s %22s  %s\n", what, measured, target, status
    }
    function missing(what, target, why) {
        row(what, "-", target, "not measured" (why == "" ? "" : " (" why ")"))
    }
    function verdict(ok) { return ok ? "met" : "missed" }
    # A time in ms against a bound: at most LIMIT.
    function timeRow(what, name, limit, label) {
        if (!has("now", name, "real_time")) return missing(what, label, name)
        t = get("now", name, "real_time")
        row(what, sprintf("%.1f ms", t), label, verdict(t <= limit))
    }
    function ratioRow(what, over, under, limit, label,    a, b) {
        if (!has("now", over, "real_time") || !has("now", under, "real_time"))
            return missing(what, label, !has("now", over, "real_time") ? over : under)
        a = get("now", over, "real_time"); b = get("now", under, "real_time")
        row(what, sprintf("%.2f", a / b), label, verdict(b > 0 && a / b <= limit))
    }
    # The whole peak resident set over the open: peak_rss_MB, else the growth the older
    # benchmarks report per letter.
    function peakMB(name) {
        if (has("now", name, "peak_rss_MB")) return get("now", name, "peak_rss_MB")
        if (has("now", name, "peak_rss_B/letter") && has("now", name, "letters"))
            return get("now", name, "peak_rss_B/letter") * get("now", name, "letters") / 1048576
        return -1
    }
    function millionRows(label, name,    mb) {
        timeRow(label ": start to the letter list", name, 3000, "<= 3000 ms")
        mb = peakMB(name)
        if (mb < 0) missing(label ": peak RSS at the list", "< 450 MB", name)
        else row(label ": peak RSS at the list", sprintf("%.0f MB", mb), "< 450 MB", verdict(mb < 450))
    }
    END {
        printf "== Targets (medians; ms of wall time)\n"
        row("target", "measured", "target", "result")
        mbox = "mbox/open_list:subject/"
        for (i = 1; i <= 2; i++) {
            n = i == 1 ? "100000" : "300000"
            what = "mbox " n ": start to the letter list (subject)"
            if (!has("now", mbox n, "real_time")) missing(what, "<= mutt / 20", mbox n)
            else if (!has("mutt", "mutt/" n, "real_time"))
                row(what, sprintf("%.1f ms", get("now", mbox n, "real_time")), "<= mutt / 20",
                    "not measured (no mutt run)")
            else {
                t = get("now", mbox n, "real_time"); m = get("mutt", "mutt/" n, "real_time")
                row(what, sprintf("%.1f ms", t), sprintf("<= %.1f ms", m / 20), verdict(t <= m / 20))
            }
        }
        ratioRow("mbox: letter list 300k over 100k", mbox "300000", mbox "100000", 3.1, "<= 3.10")
        for (i = 1; i <= 2; i++) {
            n = i == 1 ? "100000" : "300000"
            what = "mbox " n ": peak RSS per letter at the list"
            mb = peakMB(mbox n)
            if (mb < 0 || !has("now", mbox n, "letters")) { missing(what, "<= 420 B", mbox n); continue }
            per = mb * 1048576 / get("now", mbox n, "letters")
            label = "<= 420 B"
            ok = per <= 420
            if (has("mutt", "mutt/" n, "peak_MB")) {
                limit = get("mutt", "mutt/" n, "peak_MB") * 1048576 / n / 3
                label = sprintf("<= %.0f B (mutt/3)", limit < 420 ? limit : 420)
                ok = ok && per <= limit
            }
            row(what, sprintf("%.0f B", per), label, verdict(ok))
        }
        split("subject number lastname date thread", orders, " ")
        for (i = 1; i <= 5; i++)
            timeRow("mbox 300000: Alt-X/Q to the question, " orders[i],
                    "mbox_close/to_question:" orders[i] "/300000", 20, "< 20 ms")
        timeRow("mbox 300000: leaving without saving", "mbox_close/leave_unsaved/300000", 20, "< 20 ms")
        for (i = 1; i <= 2; i++) {
            n = i == 1 ? "100000" : "300000"
            ratioRow("mbox " n ": first closing save over cp+fsync", "mbox_save/first/" n,
                     "mbox_save/floor/" n, 1.3, "<= 1.30")
            ratioRow("mbox " n ": repeated closing save over cp+fsync", "mbox_save/repeat/" n,
                     "mbox_save/floor/" n, 1.3, "<= 1.30")
        }
        millionRows("mbox 1000000", mbox "1000000")
        millionRows("qwk 1000000", "qwk/open_list:subject/1000000")
        # Every step measured at a million letters grows as the letters do: 1M over 300k at
        # most 3.33 and 15% for the noise of a shared machine. A letter list is taken as its
        # own step, its open to the area list subtracted, where the open has a case of its
        # own: a packet of a million letters is past what QWK index files can address (2^24
        # blocks), so it is walked, while the smaller ones are opened through their indexes;
        # the walk has its own case at every size.
        for (id in med) steps[id] = 1
        for (id in runs) steps[id] = 1
        for (id in steps) {
            split(id, part, SUBSEP)
            if (part[1] != "now" || part[3] != "real_time" || part[2] !~ /\/1000000$/) continue
            step = part[2]
            sub(/\/1000000$/, "", step)
            if (step ~ /\/floor$/) continue
            group = step
            sub(/\/.*/, "", group)
            if (step == group "/open_areas" && has("now", group "/open_areas:walk/1000000", "real_time"))
                continue
            linear[step] = 1
        }
        count = 0
        for (step in linear) names[++count] = step
        for (i = 2; i <= count; i++)
            for (j = i; j > 1 && names[j - 1] > names[j]; j--) { t = names[j]; names[j] = names[j - 1]; names[j - 1] = t }
        if (count == 0) missing("every step linear to 1M", "1M/300k <= 3.83", "no 1M case")
        for (i = 1; i <= count; i++) {
            step = names[i]
            group = step
            sub(/\/.*/, "", group)
            base = group "/open_areas"
            if (step ~ /\/open_list:/ && has("now", base "/1000000", "real_time") &&
                has("now", base "/300000", "real_time") && has("now", step "/300000", "real_time")) {
                what = "linear: " step " - open_areas 1M/300k"
                if (!has("now", step "/1000000", "real_time")) { missing(what, "<= 3.83", step); continue }
                a = get("now", step "/1000000", "real_time") - get("now", base "/1000000", "real_time")
                b = get("now", step "/300000", "real_time") - get("now", base "/300000", "real_time")
                row(what, sprintf("%.2f", b > 0 ? a / b : 0), "<= 3.83", verdict(b > 0 && a / b <= 3.83))
                continue
            }
            ratioRow("linear: " step " 1M/300k", step "/1000000", step "/300000", 3.83, "<= 3.83")
        }
        # QWK and SOUP keep their figures.
        split("qwk/open_areas qwk/open_areas:walk qwk/open_list:subject soup/open_areas soup/open_list:subject", kept, " ")
        for (i = 1; i <= 5; i++)
            for (k = 1; k <= 2; k++) {
                name = kept[i] "/" (k == 1 ? "100000" : "300000")
                what = name " (kept)"
                if (!has("now", name, "real_time")) { missing(what, "<= baseline +5%", name); continue }
                t = get("now", name, "real_time")
                if (!has("base", name, "real_time")) {
                    row(what, sprintf("%.1f ms", t), "<= baseline +5%", "not measured (no baseline figure)")
                    continue
                }
                b = get("base", name, "real_time")
                row(what, sprintf("%.1f ms", t), sprintf("<= %.1f ms", b * 1.05), verdict(t <= b * 1.05))
            }
        split("qwk soup", formats, " ")
        for (i = 1; i <= 2; i++) {
            name = formats[i] "_tmux/100000"
            what = formats[i] " 100000 in tmux: start to the letter list"
            if (!has("tmux", name, "real_time")) { missing(what, "timed once", "no tmux run"); continue }
            row(what, sprintf("%.0f ms", get("tmux", name, "real_time")), "timed once",
                sprintf("timed (peak %.0f MB)", get("tmux", name, "peak_MB")))
        }
    }'

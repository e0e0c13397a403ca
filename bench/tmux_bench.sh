# shellcheck shell=bash disable=SC2034 # the variables are for the sourcing script
# Shared by the benchmarks that time the real tessa in tmux (sourced, bash): a private tmux
# server at 200x50 and the home the terminal tests give tessa.
# tmux_bench_start NAME USERNAME makes $work (removed at exit, with the server), $socket,
# $environment (the env command a pane's program runs under: its own tessa.rc, TESSA, HOME,
# TEMP and SHELL) and the pane "bench". NAME starts the messages of wait_for.

now() { date +%s%N; }
screen() { tmux -L "$socket" capture-pane -p -t bench; }

# Polls the screen until it holds TEXT; fails after a minute.
wait_for() {
    local deadline=$(($(now) + 60000000000))
    until screen | grep -qF -- "$1"; do
        if [ "$(now)" -gt "$deadline" ]; then
            echo "$bench_name: \"$1\" did not appear; the screen:" >&2
            screen >&2
            return 1
        fi
    done
}

tmux_bench_cleanup() {
    tmux -L "$socket" kill-server 2>/dev/null || true
    rm -rf "$work"
}

tmux_bench_start() {
    bench_name=$1
    work=$(mktemp -d)
    socket=tessa-$1-$$
    trap tmux_bench_cleanup EXIT
    mkdir -p "$work/home" "$work/tmp"
    printf 'UserName: %s\n' "$2" >"$work/home/tessa.rc"
    tmux -L "$socket" -f /dev/null new-session -d -s bench -x 200 -y 50 "sleep 1000000"
    tmux -L "$socket" set-option -g status off >/dev/null
    tmux -L "$socket" set-option -g remain-on-exit on >/dev/null
    environment="env -i PATH=/usr/bin:/bin LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=tmux-256color \
HOME=$work/home TESSA=$work/home TEMP=$work/tmp SHELL=/bin/sh"
}

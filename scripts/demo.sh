#!/usr/bin/env bash
# The module's main job on one machine: installs what is missing, builds, serves our own Redfish
# tree on a free loopback port and runs the host CLI through the module information, the check,
# the three meta-scans and one scan of a sensor of each kind. Stops the server at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/normal"
"$root/scripts/install-deps.sh"

unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY all_proxy no_proxy NO_PROXY
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target redfish_module module_host fake_redfish_server >/dev/null

work=$(mktemp -d)
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

user=demo
password=$(head -c 12 /dev/urandom | base64 | tr -d '/+=')
FAKE_REDFISH_PASSWORD="$password" "$build/tools/fake_redfish/fake_redfish_server" \
  --tree "$root/testing/trees/small" --user "$user" --port 0 --log "$work/requests.log" \
  >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
for _ in $(seq 100); do
  grep -q '^port ' "$work/server.out" 2>/dev/null && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$work/server.err" >&2; exit 1; }
  sleep 0.05
done
port=$(awk '/^port /{print $2; exit}' "$work/server.out")
[ -n "$port" ] || { echo "demo: the fake Redfish server did not start" >&2; exit 1; }
echo "Fake Redfish server on 127.0.0.1:$port serving testing/trees/small"

host_cli="$build/platform/host_cli/module_host"
module="$build/module/libredfish_module.so"
export REDFISH_PASSWORD="$password"
common=(--host 127.0.0.1 --protocol http --port "$port" --user "$user")
run() {
  echo
  echo "\$ module_host $*"
  "$host_cli" --module "$module" "$@"
}
info_out=$("$host_cli" --module "$module" info)
echo
echo "\$ module_host info"
printf '%s\n' "$info_out" | head -n 8 || true
echo "  ... (the whole document: module_host info --json)"
run check "${common[@]}"
run metascan power_supply "${common[@]}"
run metascan system_health "${common[@]}"
run metascan virtual_disk "${common[@]}"
run sensor power_supply "${common[@]}" --scans 1 --path /redfish/v1/Chassis/1/Power \
  --set power_supply_metascan_section.power_supply_metascan_group.memberid=0
run sensor system_health "${common[@]}" --scans 1 --path /redfish/v1/Systems/1 \
  --set system_health_metascan_section.system_health_metascan_group.uuid=3b9c7e10-5d2a-4f61-9e83-2a4b6c8d0e1f
run sensor virtual_disk "${common[@]}" --scans 1 --path /redfish/v1/Systems/1/Storage/1/Volumes/2 \
  --set virtual_disk_metascan_section.virtual_disk_metascan_group.system_path=/redfish/v1/Systems/1 \
  --set virtual_disk_metascan_section.virtual_disk_metascan_group.system_uuid=3b9c7e10-5d2a-4f61-9e83-2a4b6c8d0e1f
echo
echo "Requests served: $(wc -l <"$work/requests.log")"

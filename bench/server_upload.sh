#!/usr/bin/env bash
# Uploads a 50 MB PDF to a running tomewright-server (started here on a fresh data folder) with
# curl, and reports the wall time of the request and the server's peak resident memory above what
# it held just before. Usage: bench/server_upload.sh [path to tomewright-server] [megabytes]
set -euo pipefail
server=${1:-build/server/tomewright-server}
megabytes=${2:-50}
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT

python3 - "$work/upload.pdf" "$megabytes" <<'PY'
import sys
path, size = sys.argv[1], int(sys.argv[2]) * 1024 * 1024
head = b"%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n" \
       b"2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n" \
       b"3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj\n%"
tail = b"\ntrailer << /Root 1 0 R >>\n%%EOF\n"
with open(path, "wb") as f:
    f.write(head)
    f.write(b"x" * (size - len(head) - len(tail)))
    f.write(tail)
PY

"$server" --port 0 --data "$work/data" >"$work/out" 2>"$work/err" &
pid=$!
for _ in $(seq 100); do grep -q "http" "$work/out" 2>/dev/null && break; sleep 0.1; done
port=$(sed -E 's|.*:([0-9]+)/.*|\1|;q' "$work/out")
base="http://127.0.0.1:$port/api"
token=$(curl -sf "$base/login" -H 'Content-Type: application/json' \
  -d '{"library_number":"LIB2026-00002","password":"tomewright-librarian"}' | python3 -c 'import json,sys; print(json.load(sys.stdin)["token"])')

kb() { awk -v k="$1:" '$1 == k { print $2 }' "/proc/$pid/status"; }
echo 5 >"/proc/$pid/clear_refs"  # resets the peak to the current resident size
before=$(kb VmRSS)
seconds=$(curl -sf -o "$work/answer" -w '%{time_total}' "$base/ebooks" -H "Authorization: Bearer $token" \
  -F title=Bench -F material_type=Ordinances -F "file=@$work/upload.pdf;type=application/pdf")
peak=$(kb VmHWM)
grep -q '"id"' "$work/answer" || { echo "upload refused: $(head -c 300 "$work/answer")"; exit 1; }
echo "upload of ${megabytes} MB through the server: ${seconds} s, peak memory $(( (peak - before) / 1024 )) MB above the idle server"

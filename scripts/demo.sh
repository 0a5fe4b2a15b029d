#!/usr/bin/env bash
# demo.sh BUILD_DIR: what the main job shows, run against an existing build.
set -euo pipefail
bin=$1/host/qvhost
"$bin" register

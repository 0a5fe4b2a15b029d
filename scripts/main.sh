#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job: the stand-in host registers the
# module and drives its filters.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_TESTS=OFF -DQV_BENCH=OFF
bash scripts/demo.sh build/release

#!/usr/bin/env bash
# demo.sh BUILD_DIR: what the main job shows, run against an existing build.
set -euo pipefail
bin=$1/host/qvhost
"$bin" register
# The sample document saved through the save filter as a content stream.
sample=$1/sample.qvc
"$bin" sample "$sample"

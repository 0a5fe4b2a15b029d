#!/usr/bin/env bash
# demo.sh BUILD_DIR: what the main job shows, run against an existing build.
set -euo pipefail
bin=$1/host/qvhost
"$bin" register
# The sample document saved through the save filter as a content stream.
sample=$1/sample.qvc
"$bin" sample "$sample"
# The sample opened again through the read filter: every page of every layout loaded, and the
# tree the host then holds (attributes, layers, pens, hyperlinks, each block's calls, the events).
"$bin" open "$sample" --password sample

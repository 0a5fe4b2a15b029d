#!/usr/bin/env bash
# sample_roundtrip.sh QVHOST DIR: qvhost sample, then open: the dump shows every kind of vector
# call, the layers, pens and hyperlinks the sample saved; then resave and open again: the dump
# of the resaved file equals the dump of the sample.
set -euo pipefail
qvhost=$1
dir=$2
mkdir -p "$dir"
cd "$dir"
rm -f sample.qvc resaved.qvc open.json reopen.json
"$qvhost" sample sample.qvc > /dev/null
"$qvhost" open sample.qvc --password sample > open.json
"$qvhost" resave sample.qvc resaved.qvc --password sample
"$qvhost" open resaved.qvc --password sample > reopen.json
if ! cmp -s open.json reopen.json; then
  echo "the dump of the resaved sample differs from the sample's:"
  diff open.json reopen.json | head -60
  exit 1
fi
status=0
for method in AppendDrawColor AppendDrawColorBack AppendFillColor AppendFillColorBack AppendLayer AppendPen \
    AppendPolyFillMode AppendLineStyle AppendLineWidth AppendLine AppendRectangle AppendCircle AppendEllipse \
    AppendArc AppendPolygon AppendPolyPolygon AppendDrawMode StartClipRegion AppendClipRegion EndClipRegion \
    AppendTextElement AppendDib AppendLineWeight AppendLineAttributes AppendLineDash DefineFillPattern \
    AppendFillStyle AppendEntity EndBlock; do
  grep -q "\"method\": \"$method\"" open.json || { echo "no $method in the dump"; status=1; }
done
for text in '"object": "QvLayers"' '"object": "QvPenTable"' '"object": "QvHyperLink"' '"Hidden notes"' \
    '"https://example.invalid/tower"' '"BlockAttributes"' '"EntityNameMap"' '"event": "Password"' \
    '"value": "Contents2"' '"SearchAble"'; do
  grep -q "$text" open.json || { echo "no $text in the dump"; status=1; }
done
grep -q '"method": "Reserved' open.json && { echo "a filler method was called"; status=1; }
exit $status

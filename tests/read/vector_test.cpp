// The vector block decoder on hand-made bytes: every record kind and the calls it becomes, the
// block head's attributes and their order, the chunk and record framing rules, and what a
// damaged or hostile block does (and does not) hand to the host.
#include <cstdio>

#include "tests/read/ReadFixture.h"

namespace readtest {
namespace {

// A call as text: Method(arg, arg, ...), arrays as [..], texts quoted, bytes as hex.
std::string Render(const RecordedCall& c) {
  std::string out = c.method + "(";
  for (size_t i = 0; i < c.args.size(); ++i) {
    const RecordedArg& a = c.args[i];
    if (i) out += ",";
    char buf[64];
    switch (a.kind) {
      case RecordedArg::Kind::Double:
        // %g drops trailing zeros, so 1.25f prints as 1.25 and 2.0f as 2; the expected texts in
        // the tables rely on that.
        std::snprintf(buf, sizeof buf, "%g", a.d);
        out += buf;
        break;
      case RecordedArg::Kind::Text:
        // A null text prints without quotes, which keeps it distinct from an empty text, printed
        // as "".
        out += a.isNull ? "null" : "\"" + a.text + "\"";
        break;
      case RecordedArg::Kind::Bytes:
        // Two hex digits per byte behind one x, so both the values and the length are compared; an
        // empty array gives a lone x.
        out += "x";
        for (uint8_t b : a.bytes) {
          std::snprintf(buf, sizeof buf, "%02x", b);
          out += buf;
        }
        break;
      case RecordedArg::Kind::Ints:
        out += "[";
        // Spaces separate the numbers inside the brackets, which leaves commas to separate
        // arguments only.
        for (size_t k = 0; k < a.ints.size(); ++k) out += (k ? " " : "") + std::to_string(a.ints[k]);
        out += "]";
        break;
      case RecordedArg::Kind::Variant:
        // The value of a variant is not rendered: two calls that differ only there compare equal.
        out += "v";
        break;
      // The remaining kinds print the integer field in decimal, so a flag argument shows up as 0
      // or -1.
      default:
        out += std::to_string(a.i);
        break;
    }
  }
  return out + ")";
}

// The drawing calls of a block (its attribute puts and EndBlock left out).
std::vector<std::string> Drawing(const HostBlock* b) {
  std::vector<std::string> out;
  // The two methods left out here are checked by other means: attributes through AttrNames and
  // Attr, the end of the block through Methods or Ended.
  for (const RecordedCall& c : b->Calls())
    if (c.method != "PutAttribute" && c.method != "EndBlock") out.push_back(Render(c));
  return out;
}

using VectorTest = ReadTest;

// Each case is put into two blocks of one page, once in a raw and once in a compressed chunk, and
// both must produce the same calls.
TEST_F(VectorTest, EveryRecordKindBecomesItsCall) {
  struct Case {
    Bytes records;
    std::vector<std::string> calls;
  };
  // Record 20: four coordinates, a code, then the image bytes. Pad4 extends the five bytes to
  // eight, and the expected call hands over those eight, padding included, but not the four
  // closing zeros. The code 0xCC0020 comes last in the call, in decimal 13369376.
  Writer dib;
  dib.I32(1).I32(2).I32(3).I32(4).I32(0xCC0020).Raw({1, 2, 3, 4, 5}).Pad4().Zeros(4);
  // Record 21 has one more integer in front of the image than record 20. The expected call ends
  // with the 7; the 0xFF00FF behind it reaches no argument.
  Writer dibT;
  dibT.I32(1).I32(2).I32(3).I32(4).I32(7).I32(0xFF00FF).Raw({9, 8, 7, 6}).Zeros(4);
  // The fourth integer, 3, is the byte count of the pattern: the call gets exactly aa 55 aa,
  // without the padding byte and the closing zeros.
  Writer pattern;
  pattern.I32(2).I32(8).I32(8).I32(3).Raw({0xAA, 0x55, 0xAA}).Pad4().Zeros(4);
  // Several kinds share a method and differ only in its last argument: 4, 6, 16, 17 and 18 pass -1
  // where 5, 7, 2, 8 and 9 pass 0. Poly-polygons store the point total before the polygon count,
  // while the call takes them the other way round: 3,2 in the record becomes 2,[1 2],3. Colours
  // are split from the low byte up: 0x332211 gives 17,34,51, and the top byte 0x7F of 0x7F0A0B0C
  // is dropped. The 500 in record 73 would reach past the chunk if it were taken as a length.
  const std::vector<Case> cases = {
      {Rec(1, {1, 2, 3, 4}), {"AppendLine(1,2,3,4)"}},
      {Rec(2, {1, 2, 3, 4}), {"AppendRectangle(1,2,3,4,0)"}},
      {Rec(16, {1, 2, 3, 4}), {"AppendRectangle(1,2,3,4,-1)"}},
      {Arc(10, 20, 5, 6, 0.5f, 1.25f, 2.0f), {"AppendArc(10,20,5,6,0.5,1.25,2)"}},
      {Rec(4, {2, 1, 2, 3, 4}), {"AppendPolygon(2,[1 2 3 4],-1)"}},
      {Rec(5, {1, 7, 8}), {"AppendPolygon(1,[7 8],0)"}},
      {Rec(6, {3, 2, 1, 2, 1, 1, 2, 2, 3, 3}), {"AppendPolyPolygon(2,[1 2],3,[1 1 2 2 3 3],-1)"}},
      {Rec(7, {1, 1, 1, 5, 5}), {"AppendPolyPolygon(1,[1],1,[5 5],0)"}},
      {Ellipse(8, 1, 2, 3, 4, 0.25f), {"AppendEllipse(1,2,3,4,0.25,0)"}},
      {Ellipse(17, 1, 2, 3, 4, 0.0f), {"AppendEllipse(1,2,3,4,0,-1)"}},
      {Rec(9, {5, 6, 7}), {"AppendCircle(5,6,7,0)"}},
      {Rec(18, {5, 6, 7}), {"AppendCircle(5,6,7,-1)"}},
      {Rec(13, {1, 3, 4}), {"StartClipRegion(1,[3 4])"}},
      {Rec(14, {2, 1, 1, 2, 2}), {"AppendClipRegion(2,[1 1 2 2])"}},
      {Rec(15, {}), {"EndClipRegion()"}},
      {TextElement(1, 2, 3, 4, 1.5f, 12, 2, "Tür"), {"AppendTextElement(1,2,3,4,1.5,12,2,\"Tür\")"}},
      {RecBytes(20, dib.bytes), {"AppendDib(1,2,3,4,8,x0102030405000000,13369376)"}},
      {RecBytes(21, dibT.bytes), {"AppendDib(1,2,3,4,4,x09080706,7)"}},
      {Rec(77, {3, 10, 20, 30}), {"AppendLineDash(3,[10 20 30])"}},
      {RecBytes(78, pattern.bytes), {"DefineFillPattern(2,8,8,3,xaa55aa)"}},
      {Rec(79, {1, 6}), {"AppendFillStyle(1,6)"}},
      {Rec(80, {3, 99}), {"AppendEntity(3,99,0)"}},
      {Rec(81, {3, 99, 5}), {"AppendEntity(3,99,5)"}},
      {State(64, 0x332211), {"AppendDrawColor(17,34,51)"}},
      {State(65, 0x7F0A0B0C), {"AppendFillColor(12,11,10)"}},
      {State(66, 4), {"AppendLineWidth(4)"}},
      {State(67, 2), {"AppendLineStyle(2)"}},
      {State(68, 8), {"AppendLayer(8)"}},
      {State(69, 9), {"AppendPen(9)"}},
      {State(70, 0), {"AppendDrawColorBack()"}},
      {State(71, 0), {"AppendFillColorBack()"}},
      {State(72, 1), {"AppendPolyFillMode(1)"}},
      {State(74, 13), {"AppendDrawMode(13)"}},
      {State(75, 3), {"AppendLineWeight(3)"}},
      {State(76, 5), {"AppendLineAttributes(5)"}},
      // passed over: points, 11, 12, 22-63, 0 and below, above 81 by their length; 73 by 12
      {Concat({Rec(10, {1, 2}), Rec(11, {}), Rec(12, {1}), Rec(40, {1, 2, 3}), Rec(0, {}), Rec(-5, {}), Rec(82, {1}),
               Writer().I32(73).I32(500).I32(7).bytes, Rec(1, {9, 9, 9, 9})}),
       {"AppendLine(9,9,9,9)"}},
  };
  for (const Case& c : cases) {
    // The second block also shows that the reader found the end of the first one.
    Doc d = SimpleDoc(1, Concat({SimpleVectorBlock(c.records), SimpleVectorBlock(c.records, true)}));
    ASSERT_EQ(Open(d), S_OK);
    ASSERT_EQ(LoadDefault(), S_OK);
    const auto blocks = Blocks(PageNode(1));
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(Drawing(blocks[0]), c.calls) << "raw chunk";
    EXPECT_EQ(Drawing(blocks[1]), c.calls) << "compressed chunk";
    // Drawing leaves EndBlock out, so its place as the very last call is checked separately.
    EXPECT_EQ(Methods(blocks[0]).back(), "EndBlock");
    Close();
  }
}

// The loop compares names, order and how the block was created; the values of the fullest head are
// checked after it.
TEST_F(VectorTest, TheBlockHeadsAttributesInTheirOrder) {
  struct Case {
    const char* what;
    VectorBlock block;
    std::vector<std::string> names;
  };
  // These eight come together, from seven doubles and the clipping value, and are put last.
  const std::vector<std::string> transform = {"Rotation", "ScaleX", "ScaleY", "ScaleZ",
                                              "InsertX",  "InsertY", "InsertZ", "BlockClipping"};
  // The head is taken by value, so the shared transform list is never changed.
  auto with = [](std::vector<std::string> head, const std::vector<std::string>& rest) {
    head.insert(head.end(), rest.begin(), rest.end());
    return head;
  };
  // Among the flags used below, 0x02 adds the attribute pairs, 0x04 the source, 0x08 the handle
  // and 0x10 the transform. So 0x1F is everything and 0x1D everything but the pairs.
  VectorBlock plain;
  VectorBlock noName;
  // An empty name still yields a BlockName attribute, with an empty text.
  noName.name = "";
  VectorBlock noTransform;
  noTransform.flags = 0x01;
  // With the flag set and no pairs, BlockAttributes is still put.
  VectorBlock emptyPairs;
  emptyPairs.flags = 0x13;
  VectorBlock all;
  all.flags = 0x1F;
  all.name = "Door";
  all.source = "C:\\blocks\\door.dwg";
  all.handle = "1A2B";
  all.pairs = {{"Width", "900"}, {"Fire", "EI30"}};
  // In the order of the transform names: 45 is Rotation, 2, 3 and 1 are the scales, 100, 200 and 0
  // the insertion point.
  all.transform = {45.0, 2.0, 3.0, 1.0, 100.0, 200.0, 0.0};
  all.clipping = 0;
  // Unlike an empty name, an empty source or handle produces no attribute at all.
  VectorBlock emptyStrings;
  emptyStrings.flags = 0x1D;  // source and handle present but empty (L = 1)
  const std::vector<Case> cases = {
      {"0x11, no strings", plain, with({"BlockDefState", "BlockName"}, transform)},
      {"name length 0", noName, with({"BlockDefState", "BlockName"}, transform)},
      {"no transform", noTransform, {"BlockDefState", "BlockName"}},
      {"pairs, count 0", emptyPairs, with({"BlockAttributes", "BlockDefState", "BlockName"}, transform)},
      {"everything", all,
       with({"BlockAttributes", "BlockDefState", "BlockName", "BlockSource", "BlockHandle"}, transform)},
      {"empty strings", emptyStrings, with({"BlockDefState", "BlockName"}, transform)},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Open(SimpleDoc(1, EncodeVectorBlock(c.block))), S_OK);
    ASSERT_EQ(LoadDefault(), S_OK);
    const auto blocks = Blocks(PageNode(1));
    ASSERT_EQ(blocks.size(), 1u) << c.what;
    HostVectorBlock* b = blocks[0];
    EXPECT_EQ(AttrNames(b), c.names) << c.what;
    for (const HostAttribute& a : b->Attributes().Items()) EXPECT_EQ(a.type, 2) << c.what;
    EXPECT_EQ(b->Creation().indexVt, VT_BSTR);
    EXPECT_EQ(b->Creation().typeVt, VT_I2);
    EXPECT_EQ(b->Creation().protect, VARIANT_FALSE);
    EXPECT_TRUE(b->Creation().descriptorAsked);
    EXPECT_EQ(b->ObjectType(), QV_VECTOR_BLOCK);
    EXPECT_EQ(Attr(b, "BlockDefState")->value.get().boolVal, VARIANT_TRUE);
    // Compared with the name of the case itself, so the empty name is covered too.
    EXPECT_EQ(BstrUtf8(Attr(b, "BlockName")->value.get().bstrVal), c.block.name);
    Close();
  }

  // The block is loaded once more because the loop looked only at the names of its source, handle,
  // transform and pairs.
  ASSERT_EQ(Open(SimpleDoc(1, EncodeVectorBlock(all))), S_OK);
  ASSERT_EQ(LoadDefault(), S_OK);
  HostVectorBlock* b = Blocks(PageNode(1))[0];
  EXPECT_EQ(BstrUtf8(Attr(b, "BlockSource")->value.get().bstrVal), "C:\\blocks\\door.dwg");
  EXPECT_EQ(BstrUtf8(Attr(b, "BlockHandle")->value.get().bstrVal), "1A2B");
  EXPECT_EQ(Attr(b, "Rotation")->value.get().dblVal, 45.0);
  EXPECT_EQ(Attr(b, "InsertY")->value.get().dblVal, 200.0);
  EXPECT_EQ(Attr(b, "BlockClipping")->value.get().boolVal, VARIANT_FALSE);
  auto* pairs = HostObjectAs<HostAttributeSet>(Attr(b, "BlockAttributes")->value.get().punkVal);
  ASSERT_NE(pairs, nullptr);
  ASSERT_EQ(pairs->Attributes().Count(), 2u);
  EXPECT_EQ(Utf16ToUtf8(pairs->Attributes().Items()[1].name), "Fire");
  EXPECT_EQ(BstrUtf8(pairs->Attributes().Items()[1].value.get().bstrVal), "EI30");
  EXPECT_EQ(pairs->Attributes().Items()[1].type, 2);
}

// The same two-block page is opened under three document types; only 3 and 4 give the page a
// BlockRefs attribute.
TEST_F(VectorTest, BlockReferencesOfNamedDocuments) {
  for (int32_t docType : {2, 3, 4}) {
    Doc d = SimpleDoc(1, Concat({SimpleVectorBlock(Rec(1, {0, 0, 1, 1})), SimpleVectorBlock(Rec(1, {0, 0, 2, 2}))}));
    d.docType = docType;
    ASSERT_EQ(Open(d), S_OK);
    ASSERT_EQ(LoadDefault(), S_OK);
    const HostAttribute* refs = Attr(PageNode(1), "BlockRefs");
    if (docType == 2) {
      EXPECT_EQ(refs, nullptr);
    } else {
      ASSERT_NE(refs, nullptr);
      auto* list = HostObjectAs<HostBlockRefs>(refs->value.get().punkVal);
      ASSERT_NE(list, nullptr);
      ASSERT_EQ(list->Blocks().size(), 2u);
      // Pointer equality: the list refers to the very block object that is the page's second
      // child, not to a copy.
      EXPECT_EQ(HostObjectAs<HostVectorBlock>(list->Blocks()[1].get()), Blocks(PageNode(1))[1]);
    }
    Close();
  }
}

TEST_F(VectorTest, ChunkFramingAcceptedByTheFormat) {
  // An empty chunk, stray words between chunks, several chunks, a chunk of a record alone.
  VectorBlock b;
  // The words 0, 0 and 12345 stand where the next chunk tag is looked for. The reader has to step
  // over them one by one, otherwise the line and the circle behind them would be missing.
  b.body = Concat({EncodeChunk(MakeChunk({})), Writer().I32(0).I32(0).bytes, EncodeChunk(MakeChunk(Rec(1, {1, 1, 1, 1}))),
                   Writer().I32(12345).bytes, EncodeChunk(MakeChunk(Rec(9, {2, 2, 2}), true))});
  ASSERT_EQ(Open(SimpleDoc(1, Concat({EncodeVectorBlock(b), SimpleVectorBlock(Rec(1, {5, 5, 5, 5}))}))), S_OK);
  ASSERT_EQ(LoadDefault(), S_OK);
  const auto blocks = Blocks(PageNode(1));
  ASSERT_EQ(blocks.size(), 2u);
  // The empty chunk adds no call, and the calls of the later chunks arrive in file order within
  // one block.
  EXPECT_EQ(Drawing(blocks[0]), (std::vector<std::string>{"AppendLine(1,1,1,1)", "AppendCircle(2,2,2,0)"}));
  EXPECT_EQ(Drawing(blocks[1]), (std::vector<std::string>{"AppendLine(5,5,5,5)"}));
}

// ---- damaged and hostile blocks ----------------------------------------------------------------
// Each case is one block followed by a good block on the same page. What the first block
// replays is checked; "pageGoesOn" tells whether the second block is still read.
struct HostileBlock {
  const char* what;
  Bytes block;
  std::vector<std::string> calls;
  bool pageGoesOn;
  bool ended = true;  // EndBlock was called
};

// The body goes behind the head as it is, so it may hold broken chunks or bytes that are no chunk
// at all.
Bytes Block(const Bytes& body, uint32_t flags = 0x11) {
  VectorBlock b;
  b.flags = flags;
  b.body = body;
  return EncodeVectorBlock(b);
}
Bytes RawChunk(const Bytes& records) { return EncodeChunk(MakeChunk(records)); }

std::vector<HostileBlock> HostileBlocks() {
  // Takes 24 bytes: kind and length, four each, then four integers. The patches below count on
  // this size.
  const Bytes line = Rec(1, {1, 2, 3, 4});
  // Placed behind a damaged chunk, the circle shows whether the reader went on to the next chunk
  // of the block.
  const Bytes good = RawChunk(Rec(9, {7, 7, 7}));
  std::vector<HostileBlock> v;
  // Builds a chunk whose header may disagree with its contents. A given stored or rawSize replaces
  // that header field and data replaces the stored bytes; what is left empty is for EncodeChunk to
  // fill in.
  auto chunk = [](Bytes raw, std::optional<int32_t> stored, std::optional<int32_t> rawSize, bool compress = false,
                  std::optional<Bytes> data = std::nullopt) {
    Chunk c = MakeChunk(std::move(raw), compress);
    c.stored = stored;
    c.rawSize = rawSize;
    c.data = std::move(data);
    return EncodeChunk(c);
  };
  // Chunk sizes.
  v.push_back({"stored size negative: the block ends", Block(Concat({chunk(line, -4, 24), good})), {}, false});
  // Without a usable stored size the end of the chunk is unknown, so neither the rest of the block
  // nor the next block can be located.
  v.push_back({"stored size beyond the stream", Block(Concat({chunk(line, 0x7FFFFFF0, 24)})), {}, false});
  // What follows a broken chunk header is not taken for a tag, even when it reads as a block.
  v.push_back({"stored size negative before bytes that read as a block",
               Block(Concat({Writer().I32(16).I32(-4).I32(24).bytes, SimpleVectorBlock(line)})), {}, false});
  // The stored size of 24 is right here, so the reader can find the next chunk and loses only this
  // one.
  v.push_back({"raw size negative: the chunk is dropped",
               Block(Concat({chunk(line, 24, -24, false, line), good})), {"AppendCircle(7,7,7,0)"}, true});
  v.push_back({"raw size huge for its stored bytes", Block(Concat({chunk(line, std::nullopt, 0x7FFFFFFF, true), good})),
               {"AppendCircle(7,7,7,0)"}, true});
  // Ten stored bytes are announced and present; only their content fails to unpack.
  v.push_back({"not a zlib stream", Block(Concat({chunk(line, 10, 24, false, Bytes(10, 0x55)), good})),
               {"AppendCircle(7,7,7,0)"}, true});
  {
    Chunk c = MakeChunk(Concat({line, line}), true);
    Bytes packed = EncodeChunk(c);
    const int32_t stored = ReadI32(packed, 4);
    // The chunk header is three integers, 12 bytes, with the stored size at offset 4. This keeps
    // the first half of the packed bytes behind it.
    Bytes cut(packed.begin() + 12, packed.begin() + 12 + stored / 2);
    // The header gives the shortened length, so the framing is intact and only the stream ends
    // early. No line may be drawn, not even one that could be unpacked from the first half.
    v.push_back({"a zlib stream cut short is dropped whole",
                 Block(Concat({chunk(Concat({line, line}), static_cast<int32_t>(cut.size()), 48, false, cut), good})),
                 {"AppendCircle(7,7,7,0)"}, true});
    // The stream unpacks to 48 bytes but 30 are announced. The first record of 24 bytes would fit,
    // yet it must not be replayed.
    v.push_back({"a raw size too small for the stream is dropped",
                 Block(Concat({chunk(Concat({line, line}), std::nullopt, 30, true), good})), {"AppendCircle(7,7,7,0)"},
                 true});
  }
  // Record framing inside a chunk: the walk of the chunk stops.
  v.push_back({"record length 0", Block(RawChunk(Concat({line, Writer().I32(1).I32(0).Zeros(16).bytes, line}))),
               {"AppendLine(1,2,3,4)"}, true});
  {
    // The second record starts at byte 24 and its length field is at 28. The length counts the
    // whole record, header included, so 24 would be right.
    Bytes r = Concat({line, line});
    PatchI32(r, 24 + 4, 4);
    v.push_back({"record length below 8", Block(RawChunk(r)), {"AppendLine(1,2,3,4)"}, true});
    r = Concat({line, line});
    PatchI32(r, 24 + 4, -24);
    v.push_back({"record length negative", Block(RawChunk(r)), {"AppendLine(1,2,3,4)"}, true});
    r = Concat({line, line});
    // Only 24 bytes remain from the start of the second record, four fewer than this length asks
    // for.
    PatchI32(r, 24 + 4, 28);
    v.push_back({"record length beyond the chunk", Block(RawChunk(r)), {"AppendLine(1,2,3,4)"}, true});
    // Three lines leave 48 bytes from the second record on, so a length of 26 fits and is turned
    // down only for not being a multiple of 4.
    r = Concat({line, line, line});
    PatchI32(r, 24 + 4, 26);
    v.push_back({"record length not a multiple of 4", Block(RawChunk(r)), {"AppendLine(1,2,3,4)"}, true});
    r = Concat({line, Writer().I32(64).bytes});
    v.push_back({"a state record cut by the chunk end", Block(RawChunk(r)), {"AppendLine(1,2,3,4)"}, true});
    // Record 73 takes 12 bytes, as in the table of record kinds, and only 8 are left.
    r = Concat({line, Writer().I32(73).I32(0).bytes});
    v.push_back({"record 73 cut by the chunk end", Block(RawChunk(r)), {"AppendLine(1,2,3,4)"}, true});
    r = Concat({line, Writer().I32(1).bytes});
    v.push_back({"fewer than 8 bytes left", Block(RawChunk(r)), {"AppendLine(1,2,3,4)"}, true});
  }
  // Records too short for their fields or counts: passed over by their length.
  const std::vector<std::pair<const char*, Bytes>> skipped = {
      {"line of 16 bytes", Rec(1, {1, 2})},
      {"polygon count beyond the record", Rec(4, {3, 1, 2, 3, 4})},
      {"polygon count negative", Rec(5, {-1, 1, 2})},
      {"polygon count huge", Rec(5, {0x40000000, 1, 2})},
      {"poly-polygon points beyond", Rec(6, {5, 1, 5, 1, 1})},
      {"poly-polygon polygons negative", Rec(7, {1, -1, 1, 1})},
      {"poly-polygon counts beyond the total", Rec(7, {2, 2, 2, 2, 1, 1, 2, 2})},
      {"poly-polygon count negative", Rec(7, {2, 2, 3, -1, 1, 1, 2, 2})},
      {"clip count beyond", Rec(13, {2, 1, 1})},
      {"dash count beyond", Rec(77, {9, 1})},
      {"dash count negative", Rec(77, {-2})},
      {"pattern size beyond", Rec(78, {1, 8, 8, 64, 0})},
      {"pattern size negative", Rec(78, {1, 8, 8, -1, 0})},
      {"DIB too short", Rec(20, {1, 2, 3, 4, 5})},
      {"transparent DIB too short", Rec(21, {1, 2, 3, 4, 5, 6})},
      {"text element too short", Rec(19, {1, 2, 3, 4, 0, 12, 0})},
      {"arc too short", Rec(3, {1, 2, 3, 4, 0, 0})},
      {"entity with high handle too short", Rec(81, {1, 2})},
  };
  // These lengths are sound, so the walk goes on and the line behind must appear. Some counts need
  // more than a simple check: 0x40000000 points of 8 bytes make 2^33, which is 0 in 32 bits, and
  // the counts 3 and -1 add up to the right total of 2.
  for (const auto& [what, rec] : skipped)
    v.push_back({what, Block(RawChunk(Concat({rec, line}))), {"AppendLine(1,2,3,4)"}, true});
  {
    Writer t;
    // 44 is exactly the record: 8 bytes of header, 28 of fields and the 8 letters, which leaves no
    // room for a terminator.
    t.I32(19).I32(44).I32(1).I32(2).I32(3).I32(4).F32(0).I32(10).I32(0).Text("abcdefgh");  // no NUL
    v.push_back({"a text without NUL ends at its record", Block(RawChunk(t.bytes)),
                 {"AppendTextElement(1,2,3,4,0,10,0,\"abcdefgh\")"}, true});
  }
  // The head.
  {
    VectorBlock b;
    // The line is drawn only if the reader moves past all 300 bytes, however many of them it
    // keeps.
    b.nameLength = 300;
    b.name = std::string(300, 'n');
    b.body = RawChunk(line);
    v.push_back({"a name of 300 bytes is cut", EncodeVectorBlock(b), {"AppendLine(1,2,3,4)"}, true});
    b.nameLength = -1;
    b.name = "";
    v.push_back({"a negative name length ends the block", EncodeVectorBlock(b), {}, false});
    // With the optional head fields left out, a whole valid block follows as the body; it must not
    // be read as one once the head has failed.
    b.flags = 0x01;
    b.body = SimpleVectorBlock(line);
    v.push_back({"a negative name length before bytes that read as a block", EncodeVectorBlock(b), {}, false});
    VectorBlock s;
    s.flags = 0x15;
    s.source = "x";
    // An empty string is stored with length 1, as in the head test, so 0 is invalid rather than
    // empty.
    s.sourceLength = 0;
    s.body = RawChunk(line);
    v.push_back({"a scrambled length of 0 ends the block", EncodeVectorBlock(s), {}, false});
    s.sourceLength = 0x7FFFFFFF;
    v.push_back({"a scrambled length beyond the stream ends the block", EncodeVectorBlock(s), {}, false});
    VectorBlock h;
    h.flags = 0x19;
    h.handle = std::string(150, 'h');  // within the 199 bytes the reader keeps of a handle
    h.body = RawChunk(line);
    v.push_back({"a long handle is kept", EncodeVectorBlock(h), {"AppendLine(1,2,3,4)"}, true});
    VectorBlock p;
    p.flags = 0x13;
    // A count of 0 is valid and gives an empty set; this one and the -1 below stop the reader
    // before it gets to the chunk.
    p.pairCount = 0x7FFFFFFF;
    p.body = RawChunk(line);
    v.push_back({"a pair count beyond the stream ends the block", EncodeVectorBlock(p), {}, false});
    p.pairCount = -1;
    v.push_back({"a negative pair count ends the block", EncodeVectorBlock(p), {}, false});
  }
  return v;
}

TEST_F(VectorTest, DamagedAndHostileBlocks) {
  for (const HostileBlock& c : HostileBlocks()) {
    Doc d = SimpleDoc(1);
    Page& p = d.pages[0];
    // The good block behind the damaged one shows whether the page loop is still in step.
    p.body = Concat({c.block, SimpleVectorBlock(Rec(1, {8, 8, 8, 8}))});
    ASSERT_EQ(Open(d), S_OK);
    EXPECT_EQ(LoadDefault(), S_OK) << c.what << ": a damaged block is no failure of the page";
    EXPECT_TRUE(IsLoaded(PageNode(1))) << c.what;
    const auto blocks = Blocks(PageNode(1));
    // The host gets a child even when the head breaks off, and that child has no drawing calls.
    ASSERT_GE(blocks.size(), 1u) << c.what;
    EXPECT_EQ(Drawing(blocks[0]), c.calls) << c.what;
    // No case clears the flag: a block that was begun is also ended, however early its data gave
    // out.
    EXPECT_EQ(blocks[0]->Ended(), c.ended) << c.what;
    EXPECT_EQ(blocks.size(), c.pageGoesOn ? 2u : 1u) << c.what;
    if (c.pageGoesOn && blocks.size() == 2) {
      EXPECT_EQ(Drawing(blocks[1]), (std::vector<std::string>{"AppendLine(8,8,8,8)"})) << c.what;
    }
    Close();
  }
}

TEST_F(VectorTest, ARefusedBlockIsReadThroughAndThePageStaysInStep) {
  VectorBlock first;
  first.flags = 0x1F;
  first.source = "src";
  first.handle = "h";
  first.pairs = {{"a", "b"}};
  first.nameLength = 260;  // what the page loop would take for a block start if left unread
  first.name = std::string(260, 'q');
  // One raw and one compressed chunk, so both have to be passed over when there is nobody to
  // replay them to.
  first.body = Concat({RawChunk(Rec(1, {1, 1, 1, 1})), EncodeChunk(MakeChunk(Rec(1, {2, 2, 2, 2}), true))});
  Doc d = SimpleDoc(1, Concat({EncodeVectorBlock(first), SimpleVectorBlock(Rec(1, {3, 3, 3, 3}))}));
  ASSERT_EQ(Open(d), S_OK);
  // Set between Open and the load, so that it takes effect when the page's blocks are created.
  Faults().RefuseInterface(IID_IQvVectorBlock);
  ASSERT_EQ(LoadDefault(), S_OK);
  // Both children were created; neither answered IQvVectorBlock, so neither got a call, and the
  // second block was found where it stands.
  HostNode* page = PageNode(1);
  ASSERT_EQ(page->Children().size(), 2u);
  for (const auto& child : page->Children()) {
    auto* b = dynamic_cast<HostBlock*>(child.get());
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->Calls().empty());
  }
  EXPECT_TRUE(IsLoaded(page));

  // A host that creates no child at all.
  ASSERT_EQ(Open(d), S_OK);
  // Clears the refused interface first, so that the failing child creation is the only fault in
  // this part.
  Faults().Reset();
  Faults().FailCreateChildType(QV_VECTOR_BLOCK);
  // The load still succeeds: a host without block children costs the page its blocks, not its
  // result.
  ASSERT_EQ(LoadDefault(), S_OK);
  EXPECT_TRUE(PageNode(1)->Children().empty());
  // Progress still runs from 0 to 100, although no block was created.
  EXPECT_EQ(Progress(), (std::vector<LONG>{0, 100}));
}

}  // namespace
}  // namespace readtest

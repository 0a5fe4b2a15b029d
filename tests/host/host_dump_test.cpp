// The JSON dump of a host document and the scripted event sink.
#include <gtest/gtest.h>

#include "host/QvHostBuild.h"
#include "tests/platform/test_util.h"

using namespace qvhost;

namespace {

// A small tree with one of everything the dump writes: typed document attributes, a layout, a
// page with helper objects, a block with recorded calls (an array copy among them), a block
// descriptor that was moved, and the events of an attached sink.
HostRef<HostDocument> SmallTree() {
  // doc holds the counted reference to the whole tree; layout, page and block are plain pointers
  // into it, good just as long as doc lives. Returning doc hands the tree to the caller.
  HostRef<HostDocument> doc = HostDocument::Create();
  doc->Put("Format", VarBstr("Qovandel Content Format"));
  doc->Put("DocType", VarI4(2));
  // A null BSTR dumps as null, apart from an empty string, which dumps as "". The third argument
  // comes out as "type": 0, where the two puts above, which leave it out, come out as 2.
  doc->Put("Empty", VarNullBstr(), 0);
  HostContentsNode* layout = AddLayout(doc.get(), "Model", 1);
  HostContainerNode* page = AddNumberedPage(layout, 1);
  page->Put("Loaded", VarBool(true));
  page->Put("MediaMaxX", VarR8(210.5), 0);
  // The quotes inside the name make the dump escape them in its JSON string.
  AddLayers(page)->Add(1, "Walls \"A\"", 7, 1);
  AddPenTable(page)->Add(3, 1, 0.25, 2);
  HostBlock* block = page->AddBlock(QV_META_BLOCK);
  const int32_t points[] = {1, 2, 3, 4};
  // NoPoints counts points and the array length counts integers, so 2 points go with 4 values. The
  // array is local to this function and the dump is made after it has returned, so the recorded
  // call needs its own copy.
  block->Record("AppendPolygon", {Arg::I32("NoPoints", 2), Arg::IntArray("Polygon", points, 4), Arg::Bool("Filled", -1)});
  // The explicit length 2 leaves out the literal's closing zero, and the two bytes dump as the hex
  // text 01ab. The null pointer is recorded as null even though its length is 5, so that length
  // must not lead to a read.
  block->Record("AppendMetaData", {Arg::ByteArray("Metadata", "\x01\xAB", 2), Arg::ByteArray("None", nullptr, 5)});
  block->RecordEndBlock();
  // On a fresh identity matrix this puts 10 and 20 at the ends of the first two rows of the dumped
  // matrix. The call is also listed by itself, with the multiply order as its first number, 1.0.
  block->Descriptor()->Translate(QV_PRE_MULTIPLY, 10, 20, 0);
  return doc;
}

TEST(HostDump, SmallTreeGivesItsExactText) {
  HostRef<HostDocument> doc = SmallTree();
  HostRef<HostEventSink> sink = MakeHost<HostEventSink>();
  // abort goes in as 0 and this answer, VARIANT_TRUE, is -1, which gives abortIn 0 and abortOut -1
  // in the text.
  sink->abortAnswers = {VARIANT_TRUE};
  doc->AttachSink(sink.get());
  VARIANT_BOOL abort = VARIANT_FALSE;
  sink->Progress(0, &abort);
  qvtest::Bstr password(u"");
  sink->passwordAnswers = {PasswordAnswer::Replace("s\xC3\xA9")};
  sink->Password(&password.p);

  // A raw literal, so the backslashes around A are characters of the JSON itself. Order counts as
  // well as content: attributes stand in the order they were put, and NodeID, which the page
  // builder adds, comes ahead of the page's own. The text ends with a newline.
  const std::string expected = R"({
  "document": {
    "kind": "document",
    "objectType": 1100,
    "attributes": [
      {
        "name": "Format",
        "type": 2,
        "value": {
          "vt": "VT_BSTR",
          "value": "Qovandel Content Format"
        }
      },
      {
        "name": "DocType",
        "type": 2,
        "value": {
          "vt": "VT_I4",
          "value": 2
        }
      },
      {
        "name": "Empty",
        "type": 0,
        "value": {
          "vt": "VT_BSTR",
          "value": null
        }
      }
    ],
    "children": [
      {
        "kind": "contents",
        "objectType": 1101,
        "index": {
          "vt": "VT_BSTR",
          "value": "Contents"
        },
        "created": {
          "route": "build",
          "indexVt": "VT_BSTR",
          "typeVt": "VT_I2",
          "protected": -1,
          "descriptor": false
        },
        "attributes": [
          {
            "name": "LayoutName",
            "type": 2,
            "value": {
              "vt": "VT_BSTR",
              "value": "Model"
            }
          },
          {
            "name": "TotalNodes",
            "type": 2,
            "value": {
              "vt": "VT_I4",
              "value": 1
            }
          }
        ],
        "children": [
          {
            "kind": "container",
            "objectType": 1102,
            "index": {
              "vt": "VT_I4",
              "value": 1
            },
            "created": {
              "route": "build",
              "indexVt": "VT_I4",
              "typeVt": "VT_I4",
              "protected": -1,
              "descriptor": false
            },
            "attributes": [
              {
                "name": "NodeID",
                "type": 2,
                "value": {
                  "vt": "VT_I4",
                  "value": 1
                }
              },
              {
                "name": "Loaded",
                "type": 2,
                "value": {
                  "vt": "VT_BOOL",
                  "value": -1
                }
              },
              {
                "name": "MediaMaxX",
                "type": 0,
                "value": {
                  "vt": "VT_R8",
                  "value": 210.5
                }
              },
              {
                "name": "Layers",
                "type": 2,
                "value": {
                  "vt": "VT_DISPATCH",
                  "value": {
                    "object": "QvLayers",
                    "layers": [
                      {
                        "key": 1,
                        "name": "Walls \"A\"",
                        "value": 7,
                        "visible": 1
                      }
                    ],
                    "attributes": []
                  }
                }
              },
              {
                "name": "PenTable",
                "type": 2,
                "value": {
                  "vt": "VT_DISPATCH",
                  "value": {
                    "object": "QvPenTable",
                    "pens": [
                      {
                        "key": 3,
                        "a": 1,
                        "b": 0.25,
                        "c": 2
                      }
                    ],
                    "attributes": []
                  }
                }
              }
            ],
            "children": [
              {
                "kind": "block",
                "objectType": 1201,
                "index": {
                  "vt": "VT_BSTR",
                  "value": ""
                },
                "created": {
                  "route": "build",
                  "indexVt": "VT_BSTR",
                  "typeVt": "VT_I2",
                  "protected": 0,
                  "descriptor": false
                },
                "attributes": [],
                "descriptor": {
                  "attributes": [],
                  "matrix": [1.0, 0.0, 0.0, 10.0, 0.0, 1.0, 0.0, 20.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0],
                  "calls": [
                    {
                      "method": "Translate",
                      "args": [1.0, 10.0, 20.0, 0.0]
                    }
                  ]
                },
                "calls": [
                  {
                    "method": "AppendPolygon",
                    "args": [
                      {
                        "name": "NoPoints",
                        "int": 2
                      },
                      {
                        "name": "Polygon",
                        "ints": [1, 2, 3, 4]
                      },
                      {
                        "name": "Filled",
                        "bool": -1
                      }
                    ]
                  },
                  {
                    "method": "AppendMetaData",
                    "args": [
                      {
                        "name": "Metadata",
                        "bytes": "01ab"
                      },
                      {
                        "name": "None",
                        "null": true
                      }
                    ]
                  },
                  {
                    "method": "EndBlock",
                    "args": []
                  }
                ],
                "ended": true
              }
            ]
          }
        ]
      }
    ]
  },
  "events": [
    {
      "event": "Progress",
      "value": 0,
      "abortIn": 0,
      "abortOut": -1
    },
    {
      "event": "Password",
      "in": "",
      "out": "sé"
    }
  ]
}
)";
  EXPECT_EQ(DumpJson(doc.get()), expected);
  // The same tree built again dumps the same text; a change in one value shows.
  HostRef<HostDocument> again = SmallTree();
  // Neither of these trees has a sink, and leaving events out keeps the comparison to the document
  // part. Equal text from two separate builds means that no address or running number gets into
  // the dump.
  const std::string a = DumpJson(again.get(), {.events = false});
  EXPECT_EQ(a, DumpJson(SmallTree().get(), {.events = false}));
  // The number stays 2 and just the variant type goes from VT_I4 to VT_I2. The dump writes the
  // type next to the value, so the texts must differ.
  again->Put("DocType", VarI2(2));
  EXPECT_NE(DumpJson(again.get(), {.events = false}), a);
}

TEST(HostDump, HelperObjectsBlockReferencesAndCycles) {
  HostRef<HostDocument> doc = HostDocument::Create();
  HostContainerNode* page = AddNumberedPage(AddLayout(doc.get(), "L", 1), 1);
  HostBlock* block = page->AddBlock(QV_VECTOR_BLOCK);
  HostRef<HostBlockRefs> refs = MakeHost<HostBlockRefs>();
  refs->AddBlock(block->DispatchSelf());
  page->Put("BlockRefs", VarDispatch(static_cast<IQvBlockRefs*>(refs.get())));
  AddHyperLinks(doc.get())->AddEx(1, 5, {1, 2, 3, 4}, 2, {});
  HostAttributeSet* map = SetEntityNameMap(doc.get(), {{12, "wall"}});
  map->Attributes().Set("self", VarDispatch(static_cast<IQvAttribute*>(map)));  // a cycle is cut, not followed

  const std::string text = DumpJson(doc.get());
  // The line break after the bracket matters: an empty list is written as [] on one line, so this
  // piece shows that the list has an entry.
  EXPECT_NE(text.find("\"blocks\": [\n"), std::string::npos);
  // The steps are child positions counted from 1, not the indexes the children were created with:
  // first layout, first page, first block.
  EXPECT_NE(text.find("\"/1/1/1\""), std::string::npos);  // the block's path
  EXPECT_NE(text.find("\"exValue\": 5"), std::string::npos);
  EXPECT_NE(text.find("\"cycle\": true"), std::string::npos);
  EXPECT_NE(text.find("\"name\": \"12\""), std::string::npos);
  // Must run while doc still keeps map alive. Without it the attribute's reference to its own set
  // would keep that object from reaching zero when doc goes.
  map->Attributes().Clear();  // the cycle holds both; break it
}

TEST(HostSink, ScriptsAbortAndPasswordAnswersAndCallsBack) {
  HostRef<HostEventSink> sink = MakeHost<HostEventSink>();
  // 1 is true to C++ but is not VARIANT_TRUE, which is -1; it shows that an answer is passed on as
  // it stands, not turned into a proper boolean.
  sink->abortAnswers = {VARIANT_FALSE, 1, VARIANT_TRUE};
  sink->passwordAnswers = {PasswordAnswer::Keep(), PasswordAnswer::Replace("right"), PasswordAnswer::Null()};
  int callbacks = 0;
  // Runs inside both Progress and Password calls, four of each, which gives the 8 checked below.
  // It counts through a captured reference, so no event may be raised once callbacks is gone.
  sink->onEvent = [&](HostEventSink& s, const HostEvent& e) {
    ++callbacks;
    // From inside the call: the event is already recorded.
    EXPECT_EQ(s.Events().back().name, e.name);
  };

  VARIANT_BOOL abort = VARIANT_FALSE;
  const VARIANT_BOOL expected[] = {VARIANT_FALSE, 1, VARIANT_TRUE, VARIANT_TRUE};
  for (int i = 0; i < 4; ++i) {
    // Starting the last pass from VARIANT_TRUE tells an answer left alone from one reset to false.
    // The first three passes start from false, so their 1 and -1 must come from the script.
    abort = i == 3 ? VARIANT_TRUE : VARIANT_FALSE;  // past the script: the answer is left as found
    EXPECT_EQ(sink->Progress(i * 10, &abort), S_OK);
    EXPECT_EQ(abort, expected[i]) << i;
  }
  EXPECT_EQ(sink->ProgressValues(), (std::vector<LONG>{0, 10, 20, 30}));

  // One variable goes through all four calls, so what a call leaves is the next one's input:
  // first, first, right, null, null. It ends as null, and no string is left to free.
  BSTR password = NewBstr(std::string_view("first"));
  sink->Password(&password);
  EXPECT_EQ(BstrUtf8(password), "first");  // kept as it is
  sink->Password(&password);
  EXPECT_EQ(BstrUtf8(password), "right");
  sink->Password(&password);
  EXPECT_EQ(password, nullptr);
  sink->Password(&password);  // past the script: kept (null)
  EXPECT_EQ(password, nullptr);
  EXPECT_EQ(sink->PasswordCalls(), 4);
  EXPECT_EQ(callbacks, 8);
  // Both kinds of event share one list: Progress takes 0 to 3 and Password 4 to 7, so 5 is the
  // second Password call.
  const HostEvent& replaced = sink->Events()[5];
  EXPECT_EQ(replaced.textIn, "first");
  EXPECT_EQ(replaced.textOut, "right");
  EXPECT_TRUE(sink->Events()[6].nullOut);

  // A sink can be the last holder of itself when the callback drops a reference.
  HostEventSink* raw = MakeHost<HostEventSink>().detach();
  // raw holds the sole reference, and the callback gives it up in the middle of Progress. The
  // function object is a member of the sink, so Progress has to keep the sink alive until the
  // callback has returned and it is done with its own fields. After the call raw must not be used.
  raw->onEvent = [](HostEventSink& s, const HostEvent&) { s.Release(); };
  VARIANT_BOOL a = 0;
  EXPECT_EQ(raw->Progress(1, &a), S_OK);
}

}  // namespace

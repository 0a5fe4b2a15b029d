// The registrar on small scripts: what registration writes, what removal deletes and keeps,
// replacements, and scripts it refuses.
#include <gtest/gtest.h>

#include <string>

#include "platform/atl.h"
#include "platform/qvplatform_ext.h"

namespace {

struct Registrar : ::testing::Test {
  void SetUp() override { QvRegistryReset(); }
  void TearDown() override { QvRegistryReset(); }

  HRESULT Register(const char16_t* script) { return ro.StringRegister(script); }
  HRESULT Unregister(const char16_t* script) { return ro.StringUnregister(script); }
  static std::string HKCR() { return QvRegistryDump(HKEY_CLASSES_ROOT); }
  static std::string HKLM() { return QvRegistryDump(HKEY_LOCAL_MACHINE); }

  // Writes a key (and a value in it) outside any script.
  static void Put(HKEY root, const char* path, const char* value = nullptr, const char* data = "x") {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr), ERROR_SUCCESS);
    if (value) {
      ASSERT_EQ(RegSetValueExA(h, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(data),
                               static_cast<DWORD>(strlen(data) + 1)),
                ERROR_SUCCESS);
    }
    RegCloseKey(h);
  }

  CRegObject ro;
};

const char16_t kScript[] =
    u"HKCR\n"
    u"{\n"
    u"\tApp.Thing.1 = s 'Thing Class'\n"
    u"\t{\n"
    u"\t\tCLSID = s '{1234}'\n"
    u"\t}\n"
    u"\tNoRemove CLSID\n"
    u"\t{\n"
    u"\t\tForceRemove {1234} = s 'Thing Class'\n"
    u"\t\t{\n"
    u"\t\t\tInprocServer32 = s '%MODULE%'\n"
    u"\t\t\t{\n"
    u"\t\t\t\tval ThreadingModel = s 'Apartment'\n"
    u"\t\t\t}\n"
    u"\t\t}\n"
    u"\t}\n"
    u"}\n"
    u"HKLM\n"
    u"{\n"
    u"\tSoftware\n"
    u"\t{\n"
    u"\t\tVendor\n"
    u"\t\t{\n"
    u"\t\t\tFilters = s 'Vendor Filters'\n"
    u"\t\t\t{\n"
    u"\t\t\t\tForceRemove Thing\n"
    u"\t\t\t\t{\n"
    u"\t\t\t\t\tval Name = s 'It''s %%100'\n"
    u"\t\t\t\t\tval Count = d '18'\n"
    u"\t\t\t\t\tval Mask = d '0x13F'\n"
    u"\t\t\t\t}\n"
    u"\t\t\t}\n"
    u"\t\t}\n"
    u"\t}\n"
    u"}\n";

TEST_F(Registrar, RegistrationWritesKeysAndValues) {
  ASSERT_EQ(ro.AddReplacement(u"Module", u"/opt/it's here/thing.so"), S_OK);
  ASSERT_EQ(Register(kScript), S_OK);
  EXPECT_EQ(HKCR(),
            "App.Thing.1\n"
            "  @ = REG_SZ \"Thing Class\"\n"
            "App.Thing.1\\CLSID\n"
            "  @ = REG_SZ \"{1234}\"\n"
            "CLSID\n"
            "CLSID\\{1234}\n"
            "  @ = REG_SZ \"Thing Class\"\n"
            "CLSID\\{1234}\\InprocServer32\n"
            "  @ = REG_SZ \"/opt/it's here/thing.so\"\n"  // a replacement is taken as it is, quote included
            "  ThreadingModel = REG_SZ \"Apartment\"\n");
  EXPECT_EQ(HKLM(),
            "Software\n"
            "Software\\Vendor\n"
            "Software\\Vendor\\Filters\n"
            "  @ = REG_SZ \"Vendor Filters\"\n"
            "Software\\Vendor\\Filters\\Thing\n"
            "  Count = REG_DWORD 18\n"
            "  Mask = REG_DWORD 319\n"
            "  Name = REG_SZ \"It's %100\"\n");
  // Registering again gives the same tree.
  std::string before = HKCR() + HKLM();
  ASSERT_EQ(Register(kScript), S_OK);
  EXPECT_EQ(HKCR() + HKLM(), before);
}

TEST_F(Registrar, ForceRemoveClearsStaleContentAtRegistration) {
  Put(HKEY_CLASSES_ROOT, "CLSID\\{1234}\\Stale", "Old");
  Put(HKEY_CLASSES_ROOT, "CLSID\\{1234}", "Stray");
  Put(HKEY_CLASSES_ROOT, "CLSID\\{9999}", "Other");
  ro.AddReplacement(u"MODULE", u"m.so");
  ASSERT_EQ(Register(kScript), S_OK);
  std::string hkcr = HKCR();
  EXPECT_EQ(hkcr.find("Stale"), std::string::npos);
  EXPECT_EQ(hkcr.find("Stray"), std::string::npos);
  EXPECT_NE(hkcr.find("CLSID\\{9999}\n  Other = REG_SZ \"x\""), std::string::npos);  // NoRemove CLSID kept it
}

TEST_F(Registrar, RemovalOfAScriptLeavesNothingOfItsOwn) {
  ro.AddReplacement(u"MODULE", u"m.so");
  ASSERT_EQ(Register(kScript), S_OK);
  ASSERT_EQ(Unregister(kScript), S_OK);
  // CLSID is NoRemove and stays; every other key of the script was its own.
  EXPECT_EQ(HKCR(), "CLSID\n");
  EXPECT_EQ(HKLM(), "");
  // Removing what is absent is not an error.
  EXPECT_EQ(Unregister(kScript), S_OK);
}

TEST_F(Registrar, RemovalKeepsSharedKeys) {
  // Another vendor's software, another filter of the vendor, the shared default value of the
  // filters key, a value someone else put into a key of the script.
  Put(HKEY_LOCAL_MACHINE, "Software\\Other", "Keep");
  Put(HKEY_LOCAL_MACHINE, "Software\\Vendor\\Filters\\OtherFilter", "ProgID", "Other.Filter");
  Put(HKEY_LOCAL_MACHINE, "Software\\Vendor\\Filters", "", "Vendor Filters");
  Put(HKEY_CLASSES_ROOT, "App.Thing.1", "Foreign");
  std::string hklmBefore = HKLM();
  ro.AddReplacement(u"MODULE", u"m.so");
  ASSERT_EQ(Register(kScript), S_OK);
  ASSERT_EQ(Unregister(kScript), S_OK);
  EXPECT_EQ(HKLM(), hklmBefore);
  // A key with a value that is not the script's stays (with that value and its default value).
  EXPECT_EQ(HKCR(),
            "App.Thing.1\n"
            "  @ = REG_SZ \"Thing Class\"\n"
            "  Foreign = REG_SZ \"x\"\n"
            "CLSID\n");
}

TEST_F(Registrar, NamedValuesAreRemovedFromKeysThatStay) {
  const char16_t script[] = u"HKLM { NoRemove Kept { val Mine = s 'a' val Num = d '5' } }";
  Put(HKEY_LOCAL_MACHINE, "Kept", "Theirs");
  ASSERT_EQ(Register(script), S_OK);
  EXPECT_EQ(HKLM(), "Kept\n  Mine = REG_SZ \"a\"\n  Num = REG_DWORD 5\n  Theirs = REG_SZ \"x\"\n");
  ASSERT_EQ(Unregister(script), S_OK);
  EXPECT_EQ(HKLM(), "Kept\n  Theirs = REG_SZ \"x\"\n");
}

TEST_F(Registrar, DeleteRemovesAKeyAtRegistration) {
  Put(HKEY_CLASSES_ROOT, "Old.Name\\Sub", "v");
  ASSERT_EQ(Register(u"HKCR { Delete Old.Name New.Name = s 'n' }"), S_OK);
  EXPECT_EQ(HKCR(), "New.Name\n  @ = REG_SZ \"n\"\n");
}

TEST_F(Registrar, ReplacementNamesIgnoreCaseAndMayStandInKeyNames) {
  ro.AddReplacement(u"ProgId", u"App.Thing");
  ro.AddReplacement(u"VERSION", u"3.0.0.66");
  ASSERT_EQ(Register(u"HKCR { %PROGID% { val Version = s 'v%version%' } }"), S_OK);
  EXPECT_EQ(HKCR(), "App.Thing\n  Version = REG_SZ \"v3.0.0.66\"\n");
}

TEST_F(Registrar, RefusedScriptsWriteNothing) {
  const char16_t* const bad[] = {
      u"HKCR { A = s 'a' { B = s 'b' }",            // block not closed
      u"HKCR { A = x 'a' }",                        // unknown value type
      u"HKCR { A = s }",                            // value without its text
      u"HKCR { A = s 'unterminated }",              // text not closed
      u"HKCR { A { val N = d '12z' } }",            // not a number
      u"HKCR { A { val N = d '4294967296' } }",     // beyond 32 bits
      u"HKCR { A = s '%UNKNOWN%' }",                // no replacement for the variable
      u"HKCR { A = s '%MODULE' }",                  // variable not closed
      u"HKXX { A }",                                // unknown root
      u"HKCR { ForceRemove val N = s 'a' }",        // a flag on a value
      u"HKCR { A } B",                              // text after the last root
  };
  ro.AddReplacement(u"MODULE", u"m.so");
  for (const char16_t* script : bad) {
    EXPECT_TRUE(FAILED(Register(script))) << std::string(CW2A(script));
    EXPECT_EQ(HKCR(), "") << std::string(CW2A(script));
  }
}

TEST_F(Registrar, ScriptsFromResourcesOfAModuleAndUtf8Text) {
  // The registrar reads UTF-8 scripts, with or without a byte-order mark.
  const char utf8[] = "\xEF\xBB\xBFHKCR { Caf\xC3\xA9 = s 'cr\xC3\xA8me' }";
  ASSERT_EQ(ro.RegisterScriptA(utf8, sizeof(utf8) - 1, TRUE), S_OK);
  EXPECT_EQ(HKCR(), "Caf\xC3\xA9\n  @ = REG_SZ \"cr\xC3\xA8me\"\n");
  ASSERT_EQ(ro.RegisterScriptA(utf8, sizeof(utf8) - 1, FALSE), S_OK);
  EXPECT_EQ(HKCR(), "");
  // A missing resource is an error.
  EXPECT_TRUE(FAILED(ro.RegisterFromResource(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(101), "REGISTRY", TRUE)));
}

}  // namespace

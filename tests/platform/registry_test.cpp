// The in-memory registry: keys and values, case-insensitive names, enumeration, deletion rules
// and result codes, the dump that tests compare.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/qvplatform_ext.h"

namespace {

// Checks the registry that the platform keeps in memory for the process. The tests share that
// state, so the fixture empties it before and after each of them. The helpers build small trees
// and check each step; the tests then open, enumerate, delete or dump them. Keys and handles have
// separate lives: a handle to a deleted key stays open, answers ERROR_KEY_DELETED and still has to
// be closed.
class Registry : public testing::Test {
 protected:
  void SetUp() override { QvRegistryReset(); }
  void TearDown() override { QvRegistryReset(); }

  // Creates missing levels of the path on the way and opens the key if it already exists;
  // disposition tells which happened. The caller closes the handle. The check does not stop the
  // test, because a fatal one cannot be used in a function that returns a value.
  static HKEY Create(HKEY root, const char* path, DWORD* disposition = nullptr) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                              disposition),
              ERROR_SUCCESS);
    return key;
  }
  // The stored size includes the terminating NUL, which is why tests expect one byte more than the
  // text has. A null name sets the default value of the key.
  static void SetString(HKEY key, const char* name, const std::string& value) {
    ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1)),
              ERROR_SUCCESS);
  }
  // The four bytes are the exact size of a DWORD value; a test below shows that another size is
  // refused.
  static void SetDword(HKEY key, const char* name, DWORD value) {
    ASSERT_EQ(RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4), ERROR_SUCCESS);
  }
};

TEST_F(Registry, CreateOpenAndValues) {
  DWORD disposition = 0;
  HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\Qovandel\\QvFilters", &disposition);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  SetString(key, nullptr, "Qovandel COM Filters");
  SetDword(key, "BlockSupport", 18);
  RegCloseKey(key);

  // The same path in different case must lead to the existing key, not to a second one.
  key = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\qovandel\\QVFILTERS", &disposition);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  RegCloseKey(key);

  HKEY opened = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\QOVANDEL\\qvfilters", 0, KEY_READ, &opened), ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  // A null data pointer asks for type and size without copying. The empty name means the default
  // value, just as a null name does.
  ASSERT_EQ(RegQueryValueExA(opened, "", nullptr, &type, nullptr, &size), ERROR_SUCCESS);  // size only
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  // "Qovandel COM Filters" has 20 characters, and the NUL makes 21.
  EXPECT_EQ(size, 21u);
  char text[8];
  // size goes in as the room available and comes back as the size of the data, so it has to be set
  // again before each query that copies.
  size = sizeof text;
  EXPECT_EQ(RegQueryValueExA(opened, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 21u);  // the size needed
  char full[32];
  size = sizeof full;
  ASSERT_EQ(RegQueryValueExA(opened, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(full), &size), ERROR_SUCCESS);
  EXPECT_STREQ(full, "Qovandel COM Filters");
  DWORD dword = 0;
  size = sizeof dword;
  ASSERT_EQ(RegQueryValueExA(opened, "blocksupport", nullptr, &type, reinterpret_cast<BYTE*>(&dword), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(dword, 18u);
  EXPECT_EQ(RegQueryValueExA(opened, "Absent", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  // A value written again keeps the name it was created with and takes the new data and type.
  SetString(opened, "BLOCKSUPPORT", "text");
  EXPECT_NE(QvRegistryDump(HKEY_LOCAL_MACHINE).find("BlockSupport = REG_SZ \"text\""), std::string::npos);
  EXPECT_EQ(RegDeleteValueA(opened, "blocksupport"), ERROR_SUCCESS);
  // Deleting a value is not repeatable: the second attempt reports that it is missing.
  EXPECT_EQ(RegDeleteValueA(opened, "blocksupport"), ERROR_FILE_NOT_FOUND);
  RegCloseKey(opened);

  // A value other than null at the start proves that the failed open clears the output.
  HKEY absent = reinterpret_cast<HKEY>(intptr_t{1});
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Nobody", 0, KEY_READ, &absent), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(absent, nullptr);
  // A path must not begin with a separator. This has its own code, distinct from a key that is not
  // found.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "\\CLSID", 0, KEY_READ, &absent), ERROR_BAD_PATHNAME);
  EXPECT_EQ(RegSetValueExA(HKEY_CLASSES_ROOT, "x", 0, REG_DWORD, reinterpret_cast<const BYTE*>("ab"), 2),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(intptr_t{0x1234})), ERROR_INVALID_HANDLE);
  // The predefined roots are never opened, yet closing one is accepted, unlike closing an unknown
  // handle.
  EXPECT_EQ(RegCloseKey(HKEY_CLASSES_ROOT), ERROR_SUCCESS);
}

TEST_F(Registry, EnumerationInNameOrder) {
  HKEY key = Create(HKEY_CLASSES_ROOT, "CLSID");
  // The names are created out of order and in mixed case. A plain byte comparison would put
  // "{a-1}" last, because capitals come before small letters, so the expected list shows an order
  // that ignores case.
  RegCloseKey(Create(key, "{B-2}"));
  RegCloseKey(Create(key, "{a-1}"));
  RegCloseKey(Create(key, "{C-3}"));
  SetString(key, "Zeta", "z");
  SetDword(key, "alpha", 1);
  char name[16];
  std::vector<std::string> names;
  for (DWORD i = 0;; ++i) {
    // Reset in each round because the call replaces it: 16 goes in as room including the NUL, and
    // 5 comes out as the length without it.
    DWORD size = sizeof name;
    LSTATUS status = RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(status, ERROR_SUCCESS);
    EXPECT_EQ(size, 5u);
    names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"{a-1}", "{B-2}", "{C-3}"}));
  DWORD small = 5;  // no room for the NUL
  EXPECT_EQ(RegEnumKeyExA(key, 0, name, &small, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

  DWORD nameSize = sizeof name, type = 0, data = 0, dataSize = sizeof data;
  ASSERT_EQ(RegEnumValueA(key, 0, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(&data), &dataSize),
            ERROR_SUCCESS);
  // Values follow the same order that ignores case, so "alpha" comes before "Zeta" although it was
  // written second.
  EXPECT_STREQ(name, "alpha");
  EXPECT_EQ(data, 1u);
  nameSize = sizeof name;
  // The data "z" takes two bytes with its NUL. One byte is too little, and the call reports the
  // size needed.
  dataSize = 1;
  EXPECT_EQ(RegEnumValueA(key, 1, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(&data), &dataSize),
            ERROR_MORE_DATA);
  EXPECT_EQ(dataSize, 2u);
  nameSize = sizeof name;
  EXPECT_EQ(RegEnumValueA(key, 2, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  DWORD subkeys = 0, values = 0, maxName = 0;
  ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, &maxName, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subkeys, 3u);
  EXPECT_EQ(values, 2u);
  // The longest name is counted without a terminator, so a buffer for it needs one more.
  EXPECT_EQ(maxName, 5u);
  RegCloseKey(key);
}

TEST_F(Registry, DeleteKeyRefusesSubkeys) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\Qovandel\\QvFilters\\QvFilterContent");
  SetString(key, "ProgID", "QvFilter_Content.QvFilterContent");
  RegCloseKey(key);
  // Qovandel still has QvFilters below it, and a plain delete does not remove whole branches.
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Qovandel"), ERROR_ACCESS_DENIED);
  HKEY held = nullptr;
  // Opened before the deletion so that the test can see what becomes of a handle whose key is
  // removed.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Qovandel\\QvFilters\\QvFilterContent", 0, KEY_READ, &held),
            ERROR_SUCCESS);
  // A key with values but no subkeys goes, values and all.
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "software\\qovandel\\qvfilters\\qvfiltercontent"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Qovandel\\QvFilters\\QvFilterContent"), ERROR_FILE_NOT_FOUND);
  // A handle to a deleted key answers ERROR_KEY_DELETED.
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(held, "ProgID", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  HKEY child = nullptr;
  // Nothing can be created below a deleted key either, so the branch cannot come back through an
  // old handle.
  EXPECT_EQ(RegCreateKeyExA(held, "Sub", 0, nullptr, 0, KEY_WRITE, nullptr, &child, nullptr), ERROR_KEY_DELETED);
  EXPECT_EQ(RegCloseKey(held), ERROR_SUCCESS);
  // This works now because its one subkey is gone.
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Qovandel\\QvFilters"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, ""), ERROR_ACCESS_DENIED);  // a root is never deleted

  key = Create(HKEY_CLASSES_ROOT, "CLSID\\{X}\\InprocServer32");
  SetString(key, "ThreadingModel", "Apartment");
  RegCloseKey(key);
  // Removes the key together with InprocServer32 below it, which RegDeleteKeyA would refuse. The
  // parent CLSID stays, as the dump shows.
  EXPECT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, "CLSID\\{x}"), ERROR_SUCCESS);
  EXPECT_EQ(QvRegistryDump(HKEY_CLASSES_ROOT), "CLSID\n");
  EXPECT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, "CLSID\\{x}"), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, DumpIsStableAndResetEmptiesEveryRoot) {
  HKEY key = Create(HKEY_CLASSES_ROOT, "QvFilter_Content.QvFilterContent");
  SetString(key, nullptr, "QvFilterContent Class");
  // The path is relative to an open key here, not to a root.
  HKEY clsid = Create(key, "CLSID");
  SetString(clsid, nullptr, "{96411F38-2D94-49DB-9499-1D2723DFF05C}");
  RegCloseKey(clsid);
  RegCloseKey(key);
  key = Create(HKEY_LOCAL_MACHINE, "Software\\Qovandel\\QvFilters\\QvFilterSaveContent");
  SetDword(key, "StorageType", 1);
  SetString(key, "AppID", "K6Filter");
  BYTE raw[] = {0x01, 0xAB};
  ASSERT_EQ(RegSetValueExA(key, "Raw", 0, REG_BINARY, raw, 2), ERROR_SUCCESS);
  RegCloseKey(key);

  // Each key has a line with its path from the root, and its values follow, indented by two
  // spaces. The default value appears as "@".
  EXPECT_EQ(QvRegistryDump(HKEY_CLASSES_ROOT),
            "QvFilter_Content.QvFilterContent\n"
            "  @ = REG_SZ \"QvFilterContent Class\"\n"
            "QvFilter_Content.QvFilterContent\\CLSID\n"
            "  @ = REG_SZ \"{96411F38-2D94-49DB-9499-1D2723DFF05C}\"\n");
  // The values were written as StorageType, AppID and Raw but appear in name order, which keeps
  // the text independent of the order of writing. Levels that were created on the way are listed
  // too.
  EXPECT_EQ(QvRegistryDump(HKEY_LOCAL_MACHINE),
            "Software\n"
            "Software\\Qovandel\n"
            "Software\\Qovandel\\QvFilters\n"
            "Software\\Qovandel\\QvFilters\\QvFilterSaveContent\n"
            "  AppID = REG_SZ \"K6Filter\"\n"
            "  Raw = REG_BINARY hex:01ab\n"
            "  StorageType = REG_DWORD 1\n");
  // The key exists already, so this opens it. The handle is also kept across the reset below.
  HKEY held = Create(HKEY_LOCAL_MACHINE, "Software");
  EXPECT_EQ(QvRegistryDump(held).substr(0, 9), "Qovandel\n");  // below an open key

  QvRegistryReset();
  EXPECT_EQ(QvRegistryDump(HKEY_CLASSES_ROOT), "");
  EXPECT_EQ(QvRegistryDump(HKEY_LOCAL_MACHINE), "");
  DWORD size = 0;
  // A reset deletes the keys but does not invalidate open handles, so the answer is "deleted" and
  // not "invalid handle".
  EXPECT_EQ(RegQueryValueExA(held, nullptr, nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  RegCloseKey(held);
}

TEST_F(Registry, SafeFromSeveralThreads) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop variable changes while the threads are running.
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) {
        // Each thread works in a branch of its own below the shared key "Threads", so the threads
        // compete for the common parent but not for each other's keys. Ten names over 200 rounds
        // mean that each one is created or reopened 20 times.
        std::string path = "Threads\\T" + std::to_string(t) + "\\K" + std::to_string(i % 10);
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr) != ERROR_SUCCESS)
          continue;
        DWORD v = static_cast<DWORD>(i);
        RegSetValueExA(key, "V", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
        RegCloseKey(key);
        // Every third round removes the key just written, so deletions mix with creations in the
        // other threads. The branch "T" plus number above it is never removed.
        if (i % 3 == 0) RegDeleteTreeA(HKEY_CURRENT_USER, path.c_str());
      }
    });
  }
  for (std::thread& t : threads) t.join();
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Threads", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD subkeys = 0;
  RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr);
  // One branch for each of the four threads. The deletions reached only the level below, so their
  // timing cannot change this number.
  EXPECT_EQ(subkeys, 4u);
  RegCloseKey(key);
}

}  // namespace

// The registrar: parses a registry script into a tree of keys and values, then writes it to the
// registry (registration) or removes it (removal). See CRegObject in atlbase.h for the syntax
// and the removal rules.
#include <charconv>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/atl.h"
#include "platform/qvplatform_internal.h"

namespace ATL {
namespace {

// Keywords, root names and replacement names fold ASCII case only, as registry names do.
bool EqualNoCase(std::string_view a, std::string_view b) { return qvplatform::detail::CompareNoCase(a, b) == 0; }

// None removes a key only if it ends up empty. ForceRemove deletes the whole subtree, both before
// registering and at removal. NoRemove keeps the key at removal but still cleans its children.
// Delete acts at registration only.
enum class Flag { None, ForceRemove, NoRemove, Delete };

struct Value {
  // False for a key without a default value; nothing is then written for it, and a default value
  // found at removal counts as foreign.
  bool present = false;
  DWORD type = REG_SZ;
  std::string text;  // REG_SZ
  DWORD number = 0;  // REG_DWORD
};

// Each node owns its children, so dropping the roots frees the whole tree. A named value has no
// children and belongs to the key that encloses it.
struct Node {
  bool isNamedValue = false;  // a "val NAME = ..." entry
  Flag flag = Flag::None;
  std::string name;
  Value value;  // the key's default value, or the named value
  std::vector<std::unique_ptr<Node>> children;
};

struct Root {
  // A predefined handle, which is never closed here.
  HKEY hKey;
  std::vector<std::unique_ptr<Node>> children;
};

// Pairs of name and text. AddReplacement keeps the names unique without regard to case, so the
// search order does not matter.
typedef std::vector<std::pair<std::string, std::string>> Replacements;

// ---- lexer and parser ---------------------------------------------------------------------------

class Parser {
 public:
  // Keeps pointers into the script and a reference to the replacements, so both must outlive the
  // parser.
  Parser(const char* text, size_t len, const Replacements& repl) : m_p(text), m_end(text + len), m_repl(repl) {}

  // Reads a sequence of root blocks. On an error roots may hold the blocks read before it, so the
  // caller must not use it then.
  HRESULT Parse(std::vector<Root>& roots) {
    for (;;) {
      std::string tok;
      bool quoted = false;
      HRESULT hr = Next(tok, quoted);
      if (hr == S_FALSE) return S_OK;  // end of script
      if (FAILED(hr)) return hr;
      if (quoted) return E_FAIL;
      // NoRemove before a root is accepted: roots are never removed anyway.
      if (EqualNoCase(tok, "NoRemove")) {
        hr = Next(tok, quoted);
        // Next answers S_FALSE at the end of the script, which FAILED would let through; comparing
        // with S_OK catches that too.
        if (hr != S_OK || quoted) return E_FAIL;
      }
      Root root{RootKey(tok), {}};
      if (root.hKey == nullptr) return E_FAIL;
      hr = Expect('{');
      if (FAILED(hr)) return hr;
      hr = ParseBody(root.children, 0);
      if (FAILED(hr)) return hr;
      roots.push_back(std::move(root));
    }
  }

 private:
  static HKEY RootKey(const std::string& name) {
    if (EqualNoCase(name, "HKCR") || EqualNoCase(name, "HKEY_CLASSES_ROOT")) return HKEY_CLASSES_ROOT;
    if (EqualNoCase(name, "HKLM") || EqualNoCase(name, "HKEY_LOCAL_MACHINE")) return HKEY_LOCAL_MACHINE;
    if (EqualNoCase(name, "HKCU") || EqualNoCase(name, "HKEY_CURRENT_USER")) return HKEY_CURRENT_USER;
    if (EqualNoCase(name, "HKU") || EqualNoCase(name, "HKEY_USERS")) return HKEY_USERS;
    return nullptr;
  }

  // Entries up to the closing brace of the block.
  HRESULT ParseBody(std::vector<std::unique_ptr<Node>>& out, int depth) {
    // Also limits the recursion of RegisterBody and UnregisterBody, which walk the same tree. The
    // outermost block has depth 0, so 65 levels of blocks are accepted.
    if (depth > 64) return E_FAIL;  // keys nested deeper than any registration needs
    for (;;) {
      std::string tok;
      bool quoted = false;
      HRESULT hr = Next(tok, quoted);
      if (hr != S_OK) return E_FAIL;  // the block is not closed
      // Only an unquoted brace closes the block; a quoted '}' is an ordinary name.
      if (!quoted && tok == "}") return S_OK;
      auto node = std::make_unique<Node>();
      // Quoting a name turns off its keyword meaning, so a key called Delete must be written
      // 'Delete'.
      if (!quoted) {
        if (EqualNoCase(tok, "ForceRemove"))
          node->flag = Flag::ForceRemove;
        else if (EqualNoCase(tok, "NoRemove"))
          node->flag = Flag::NoRemove;
        else if (EqualNoCase(tok, "Delete"))
          node->flag = Flag::Delete;
        if (node->flag != Flag::None) {
          // The token after the flag becomes the key name, and quoted now describes that token.
          hr = Next(tok, quoted);
          if (hr != S_OK) return E_FAIL;
        }
      }
      if (!quoted && EqualNoCase(tok, "val")) {
        if (node->flag != Flag::None) return E_FAIL;
        node->isNamedValue = true;
        hr = Next(tok, quoted);
        if (hr != S_OK) return E_FAIL;
        // A quoted name may be empty: val '' = s 'x' sets the default value of the enclosing key.
        if (!quoted && IsPunct(tok)) return E_FAIL;
        node->name = tok;
        hr = Expect('=');
        if (FAILED(hr)) return hr;
        hr = ParseValue(node->value);
        if (FAILED(hr)) return hr;
        out.push_back(std::move(node));
        continue;
      }
      if (!quoted && IsPunct(tok)) return E_FAIL;
      // An empty key name, from '' or from a variable replaced by nothing, must not reach the
      // registry calls, where an empty subkey name can stand for the parent key itself.
      if (tok.empty()) return E_FAIL;
      node->name = tok;
      // Optional default value, then an optional block.
      const char* save = m_p;
      // Looks one token ahead. In "A B { }" the token after A is neither = nor {, so A is complete
      // and the position goes back to before B.
      hr = Next(tok, quoted);
      if (FAILED(hr)) return hr;
      if (hr == S_OK && !quoted && tok == "=") {
        hr = ParseValue(node->value);
        if (FAILED(hr)) return hr;
        // The value is now consumed, so a later step back must stop after it and not before the =
        // sign.
        save = m_p;
        hr = Next(tok, quoted);
        if (FAILED(hr)) return hr;
      }
      if (hr == S_OK && !quoted && tok == "{") {
        hr = ParseBody(node->children, depth + 1);
        if (FAILED(hr)) return hr;
      } else {
        m_p = save;  // the token belongs to the next entry
      }
      out.push_back(std::move(node));
    }
  }

  // s 'text' or d 'number'.
  HRESULT ParseValue(Value& v) {
    // The type letter must be unquoted and the data quoted, numbers included: d '5' is accepted, d
    // 5 is not.
    std::string type, data;
    bool quoted = false;
    HRESULT hr = Next(type, quoted);
    if (hr != S_OK || quoted) return E_FAIL;
    hr = Next(data, quoted);
    if (hr != S_OK || !quoted) return E_FAIL;
    v.present = true;
    if (EqualNoCase(type, "s")) {
      v.type = REG_SZ;
      v.text = data;
      return S_OK;
    }
    if (EqualNoCase(type, "d")) {
      v.type = REG_DWORD;
      return ParseNumber(data, v.number);
    }
    return E_FAIL;  // other value types are not supported
  }

  // Decimal, or hexadecimal with 0x; digits only, within 32 bits.
  static HRESULT ParseNumber(const std::string& s, DWORD& out) {
    const char* first = s.data();
    const char* last = s.data() + s.size();
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
      base = 16;
      first += 2;
    }
    uint32_t v = 0;
    auto res = std::from_chars(first, last, v, base);
    // The second test rejects trailing characters. '12a' stops at the a, and a bare '0x', too
    // short for the prefix test, stops at the x.
    if (res.ec != std::errc() || res.ptr != last) return E_FAIL;
    out = v;
    return S_OK;
  }

  // Looks at the text alone, so callers must first make sure that the token was not quoted.
  static bool IsPunct(const std::string& tok) { return tok == "{" || tok == "}" || tok == "="; }

  // Turns the end of the script into an error as well, since a required character is missing
  // there.
  HRESULT Expect(char c) {
    std::string tok;
    bool quoted = false;
    HRESULT hr = Next(tok, quoted);
    if (hr != S_OK || quoted || tok.size() != 1 || tok[0] != c) return E_FAIL;
    return S_OK;
  }

  // Decides whether a brace starts a word: "{%ID%}" is one token, while "{ val" starts a block. A
  // block brace therefore needs a space or another non-word character after it. Bytes from 0x80 up
  // count as word characters, which lets names begin with non-ASCII letters.
  static bool IsWordStart(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_' ||
           c == '.' || c == '%' || static_cast<unsigned char>(c) >= 0x80;
  }

  static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

  // Appends the replacement of the %NAME% that starts at m_p (just after the first '%').
  HRESULT Replace(std::string& out) {
    // The closing % must be on the same line; a lone % is an error and does not swallow the lines
    // that follow.
    const char* start = m_p;
    while (m_p < m_end && *m_p != '%' && *m_p != '\n') ++m_p;
    if (m_p >= m_end || *m_p != '%') return E_FAIL;
    std::string name(start, m_p);
    ++m_p;
    if (name.empty()) {
      out += '%';  // %% is a percent sign
      return S_OK;
    }
    for (const auto& r : m_repl)
      if (EqualNoCase(r.first, name)) {
        // The text goes in as it is and is not scanned again, so a quote, a space or a % inside a
        // path neither ends the token nor starts another replacement.
        out += r.second;
        return S_OK;
      }
    return E_FAIL;  // a variable without a replacement
  }

  // The next token: S_OK, S_FALSE at the end of the script, E_FAIL on a lexical error.
  HRESULT Next(std::string& tok, bool& quoted) {
    tok.clear();
    // The caller needs this to tell '' from no text and a quoted '=' from the sign.
    quoted = false;
    while (m_p < m_end && IsSpace(*m_p)) ++m_p;
    if (m_p >= m_end) return S_FALSE;
    char c = *m_p;
    // A brace stands alone; a word may begin with one, as a class id key {XXXXXXXX-...} does.
    if (c == '=' || ((c == '{' || c == '}') && (m_p + 1 >= m_end || !IsWordStart(m_p[1])))) {
      tok.assign(1, c);
      ++m_p;
      return S_OK;
    }
    if (c == '\'') {
      quoted = true;
      ++m_p;
      for (;;) {
        if (m_p >= m_end) return E_FAIL;  // unterminated text
        char d = *m_p++;
        if (d == '\'') {
          // A doubled quote stands for one quote: 'it''s' gives it's.
          if (m_p < m_end && *m_p == '\'') {
            tok += '\'';
            ++m_p;
            continue;
          }
          return S_OK;
        }
        if (d == '%') {
          HRESULT hr = Replace(tok);
          if (FAILED(hr)) return hr;
          continue;
        }
        tok += d;
      }
    }
    // Braces do not end a word, which keeps a class id key whole, but it also means that a block
    // brace needs a space before it. An = sign or a quote does end the word, so "Name=s'x'" splits
    // into four tokens.
    while (m_p < m_end && !IsSpace(*m_p) && *m_p != '=' && *m_p != '\'') {
      char d = *m_p++;
      if (d == '%') {
        HRESULT hr = Replace(tok);
        if (FAILED(hr)) return hr;
        continue;
      }
      tok += d;
    }
    return S_OK;
  }

  // Next read position. It only moves forward, except where ParseBody returns to a saved position.
  const char* m_p;
  const char* m_end;
  const Replacements& m_repl;
};

// ---- registry work ---------------------------------------------------------------------------------

HRESULT FromWin32(LSTATUS ls) { return ls == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(ls); }

// Removal treats these codes as success, so it can be repeated or run after a partial
// registration.
bool IsAbsent(LSTATUS ls) { return ls == ERROR_FILE_NOT_FOUND || ls == ERROR_PATH_NOT_FOUND; }

// A null name writes the key's default value.
HRESULT SetValue(HKEY hKey, const char* name, const Value& v) {
  LSTATUS ls;
  if (v.type == REG_DWORD) {
    // Builds the bytes lowest first whatever the byte order of the machine: 0x12345678 is stored
    // as 78 56 34 12.
    BYTE data[4] = {static_cast<BYTE>(v.number), static_cast<BYTE>(v.number >> 8), static_cast<BYTE>(v.number >> 16),
                    static_cast<BYTE>(v.number >> 24)};
    ls = ::RegSetValueExA(hKey, name, 0, REG_DWORD, data, 4);
  } else {
    // The size passed includes the terminating NUL, as REG_SZ data should: "abc" is written as 4
    // bytes.
    ls = ::RegSetValueExA(hKey, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.text.c_str()),
                          static_cast<DWORD>(v.text.size() + 1));
  }
  return FromWin32(ls);
}

// Deletes a key with its whole subtree; an absent key is not an error.
HRESULT DeleteTree(HKEY hParent, const std::string& name) {
  LSTATUS ls = ::RegDeleteTreeA(hParent, name.c_str());
  if (ls == ERROR_SUCCESS || IsAbsent(ls)) return S_OK;
  return FromWin32(ls);
}

// Writes the entries in script order and stops at the first failure. Nothing is undone here; what
// was already written stays for the caller to remove.
HRESULT RegisterBody(HKEY hParent, const std::vector<std::unique_ptr<Node>>& body) {
  for (const auto& node : body) {
    if (node->isNamedValue) {
      HRESULT hr = SetValue(hParent, node->name.c_str(), node->value);
      if (FAILED(hr)) return hr;
      continue;
    }
    if (node->flag == Flag::Delete) {
      // The key is not created again, so a value or block given with a Delete entry has no effect.
      HRESULT hr = DeleteTree(hParent, node->name);
      if (FAILED(hr)) return hr;
      continue;
    }
    if (node->flag == Flag::ForceRemove) {
      // Clears old content first, then goes on to create the key afresh. Without this flag, values
      // already in the key survive unless the script writes the same name.
      HRESULT hr = DeleteTree(hParent, node->name);
      if (FAILED(hr)) return hr;
    }
    HKEY hKey = nullptr;
    // Opens the key if it already exists, so registering twice is not an error.
    LSTATUS ls = ::RegCreateKeyExA(hParent, node->name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                   nullptr, &hKey, nullptr);
    if (ls != ERROR_SUCCESS) return FromWin32(ls);
    HRESULT hr = S_OK;
    if (node->value.present) hr = SetValue(hKey, nullptr, node->value);
    // A failure here must not return at once, because the key still has to be closed.
    if (SUCCEEDED(hr)) hr = RegisterBody(hKey, node->children);
    ::RegCloseKey(hKey);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// True when the key holds no subkeys and no values, except a default value when the script
// gives the key one (that value is the script's own).
bool IsLeftEmpty(HKEY hKey, bool ownDefault) {
  // The name itself is not needed. One too long for the buffer gives an error other than
  // ERROR_NO_MORE_ITEMS, which still shows that a subkey exists.
  char name[8];
  DWORD cch = sizeof(name);
  LSTATUS ls = ::RegEnumKeyExA(hKey, 0, name, &cch, nullptr, nullptr, nullptr, nullptr);
  if (ls != ERROR_NO_MORE_ITEMS) return false;
  for (DWORD i = 0;; ++i) {
    char vname[2];
    // Set again on each round because the call overwrites it with the length of the name.
    DWORD vcch = sizeof(vname);
    ls = ::RegEnumValueA(hKey, i, vname, &vcch, nullptr, nullptr, nullptr, nullptr);
    if (ls == ERROR_NO_MORE_ITEMS) return true;
    // The default value is the one whose name is empty, hence the length of 0.
    if (ls == ERROR_SUCCESS && vcch == 0 && ownDefault) continue;  // the default value
    return false;  // another value (or a name that does not fit: not the default)
  }
}

// Removal goes on over every entry and answers the first failure.
HRESULT UnregisterBody(HKEY hParent, const std::vector<std::unique_ptr<Node>>& body) {
  HRESULT first = S_OK;
  auto note = [&first](HRESULT hr) {
    if (FAILED(hr) && SUCCEEDED(first)) first = hr;
  };
  for (const auto& node : body) {
    if (node->isNamedValue) {
      // hParent is the open key that holds the value, not a key named after it.
      LSTATUS ls = ::RegDeleteValueA(hParent, node->name.c_str());
      if (ls != ERROR_SUCCESS && !IsAbsent(ls)) note(FromWin32(ls));
      continue;
    }
    if (node->flag == Flag::Delete) continue;  // only acts at registration
    if (node->flag == Flag::ForceRemove) {
      // Takes the whole subtree, including anything that others have added below it.
      note(DeleteTree(hParent, node->name));
      continue;
    }
    HKEY hKey = nullptr;
    LSTATUS ls = ::RegOpenKeyExA(hParent, node->name.c_str(), 0, KEY_ALL_ACCESS, &hKey);
    // With the key gone, nothing below it is left to remove.
    if (IsAbsent(ls)) continue;
    if (ls != ERROR_SUCCESS) {
      note(FromWin32(ls));
      continue;
    }
    // Children go first, because only then can the key turn out to be empty.
    note(UnregisterBody(hKey, node->children));
    // Needs the open handle, so it is settled before the key is closed. A key that holds a foreign
    // value or subkey fails the test and stays.
    bool remove = node->flag != Flag::NoRemove && IsLeftEmpty(hKey, node->value.present);
    ::RegCloseKey(hKey);
    if (remove) {
      // RegDeleteKeyA refuses a key that has subkeys, so one added since the check is not lost.
      ls = ::RegDeleteKeyA(hParent, node->name.c_str());
      if (ls != ERROR_SUCCESS && !IsAbsent(ls)) note(FromWin32(ls));
    }
  }
  return first;
}

}  // namespace

CRegObject::CRegObject() : m_pReplacements(new Replacements()) {}

CRegObject::~CRegObject() { delete m_pReplacements; }

// Adding a name again replaces its text, also when the case differs: "MODULE" overwrites "Module".
HRESULT CRegObject::AddReplacement(LPCOLESTR lpszKey, LPCOLESTR lpszItem) {
  if (lpszKey == nullptr || lpszItem == nullptr) return E_INVALIDARG;
  std::string key = AtlW2AString(lpszKey);
  std::string item = AtlW2AString(lpszItem);
  for (auto& r : *m_pReplacements)
    if (EqualNoCase(r.first, key)) {
      r.second = item;
      return S_OK;
    }
  m_pReplacements->emplace_back(std::move(key), std::move(item));
  return S_OK;
}

HRESULT CRegObject::ClearReplacements() {
  m_pReplacements->clear();
  return S_OK;
}

// Brings the script to plain bytes, parses it and applies the tree. Registration stops at the
// first failure, while removal goes through all roots and returns the first error.
HRESULT CRegObject::RegisterScriptA(const char* pszScript, size_t cbScript, BOOL bRegister) {
  if (pszScript == nullptr) return E_POINTER;
  // A UTF-8 byte-order mark is skipped; a UTF-16 script (with its mark) is converted.
  std::string converted;
  if (cbScript >= 3 && static_cast<unsigned char>(pszScript[0]) == 0xEF &&
      static_cast<unsigned char>(pszScript[1]) == 0xBB && static_cast<unsigned char>(pszScript[2]) == 0xBF) {
    pszScript += 3;
    cbScript -= 3;
  } else if (cbScript >= 2 && static_cast<unsigned char>(pszScript[0]) == 0xFF &&
             static_cast<unsigned char>(pszScript[1]) == 0xFE) {
    // An odd last byte is dropped: 7 bytes are 2 of mark, 2 characters and 1 ignored.
    std::u16string wide((cbScript - 2) / 2, u'\0');
    for (size_t i = 0; i < wide.size(); ++i)
      wide[i] = static_cast<char16_t>(static_cast<unsigned char>(pszScript[2 + 2 * i]) |
                                      (static_cast<unsigned char>(pszScript[3 + 2 * i]) << 8));
    converted = AtlW2AString(wide.data(), static_cast<int>(wide.size()));
    // The script now points into converted, which is declared outside this block so that it lives
    // until parsing is done.
    pszScript = converted.data();
    cbScript = converted.size();
  }
  // A resource may carry a terminating NUL: the script ends there.
  size_t len = 0;
  while (len < cbScript && pszScript[len] != '\0') ++len;

  std::vector<Root> roots;
  Parser parser(pszScript, len, *m_pReplacements);
  // The whole script is parsed before the registry is touched, so a syntax error leaves the
  // registry unchanged.
  HRESULT hr = parser.Parse(roots);
  if (FAILED(hr)) return hr;

  if (bRegister) {
    for (const Root& root : roots) {
      hr = RegisterBody(root.hKey, root.children);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }
  HRESULT first = S_OK;
  for (const Root& root : roots) {
    hr = UnregisterBody(root.hKey, root.children);
    if (FAILED(hr) && SUCCEEDED(first)) first = hr;
  }
  return first;
}

HRESULT CRegObject::StringRegister(LPCOLESTR lpszScript) {
  if (lpszScript == nullptr) return E_POINTER;
  std::string s = AtlW2AString(lpszScript);
  return RegisterScriptA(s.data(), s.size(), TRUE);
}

HRESULT CRegObject::StringUnregister(LPCOLESTR lpszScript) {
  if (lpszScript == nullptr) return E_POINTER;
  std::string s = AtlW2AString(lpszScript);
  return RegisterScriptA(s.data(), s.size(), FALSE);
}

HRESULT CRegObject::RegisterFromResource(HINSTANCE hInst, LPCSTR lpszName, LPCSTR lpszType, BOOL bRegister) {
  HRSRC hRes = ::FindResourceA(hInst, lpszName, lpszType);
  if (hRes == nullptr) return HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND);
  HGLOBAL hData = ::LoadResource(hInst, hRes);
  const void* pData = hData ? ::LockResource(hData) : nullptr;
  // The size bounds the script, since resource data need not end in a NUL.
  DWORD cb = ::SizeofResource(hInst, hRes);
  if (pData == nullptr) return HRESULT_FROM_WIN32(ERROR_RESOURCE_DATA_NOT_FOUND);
  return RegisterScriptA(static_cast<const char*>(pData), cb, bRegister);
}

// lpszName may be a number packed by MAKEINTRESOURCEA, so it is passed on without being read or
// converted.
HRESULT CRegObject::ResourceRun(LPCOLESTR lpszFileName, LPCSTR lpszName, LPCOLESTR lpszType, BOOL bRegister) {
  if (lpszFileName == nullptr || lpszType == nullptr) return E_INVALIDARG;
  std::string file = AtlW2AString(lpszFileName);
  std::string type = AtlW2AString(lpszType);
  HMODULE hModule = ::LoadLibraryA(file.c_str());
  if (hModule == nullptr) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  // The script is read straight from the loaded module's memory, so it must be run to the end
  // before the library is freed.
  HRESULT hr = RegisterFromResource(hModule, lpszName, type.c_str(), bRegister);
  ::FreeLibrary(hModule);
  return hr;
}

HRESULT CRegObject::ResourceRegister(LPCOLESTR lpszFileName, UINT nID, LPCOLESTR lpszType) {
  return ResourceRun(lpszFileName, MAKEINTRESOURCEA(nID), lpszType, TRUE);
}

HRESULT CRegObject::ResourceUnregister(LPCOLESTR lpszFileName, UINT nID, LPCOLESTR lpszType) {
  return ResourceRun(lpszFileName, MAKEINTRESOURCEA(nID), lpszType, FALSE);
}

HRESULT CRegObject::ResourceRegisterSz(LPCOLESTR lpszFileName, LPCOLESTR lpszName, LPCOLESTR lpszType) {
  // Checked here because ResourceRun does not check the name, and the conversion below needs a
  // real string.
  if (lpszName == nullptr) return E_INVALIDARG;
  std::string name = AtlW2AString(lpszName);
  return ResourceRun(lpszFileName, name.c_str(), lpszType, TRUE);
}

HRESULT CRegObject::ResourceUnregisterSz(LPCOLESTR lpszFileName, LPCOLESTR lpszName, LPCOLESTR lpszType) {
  if (lpszName == nullptr) return E_INVALIDARG;
  std::string name = AtlW2AString(lpszName);
  return ResourceRun(lpszFileName, name.c_str(), lpszType, FALSE);
}

}  // namespace ATL

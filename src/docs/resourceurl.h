// The res:// addresses of the documents carried inside the executable.
//
// A document is addressed as "res://" + executable path + "/" + resource type
// + "/" + resource name, each part escaped so that only letters, digits, "-",
// "." and "_" remain literal; every other character becomes "%" and its
// UTF-16 code in capital hexadecimal, two digits at least (a blank is %20, an
// e with acute accent %E9).  That escaping is not the percent-encoding of
// QUrl (which would write UTF-8 bytes and refuse the escaped path as a host),
// so these addresses are handled as plain text here.
//
// The type and name are the last two path segments.  Where a document folder
// is set (the atlas's docs/), they name the file <name> in it, or
// <name>.<type> when the name has no extension ("HTM/HOME" is home.htm),
// letter case ignored.  Otherwise they name the Qt resource
// ":/res/<TYPE>/<NAME>" in capital letters, which makes the lookup ignore
// letter case as resource lookup does.  Failure: an address that is not
// res:// or lacks a type and a name resolves to an empty path.
#pragma once

#include <QString>

namespace vm {

// The escaping described above.
QString EscapeResourceUrlPart(const QString& text);
// "res://<escaped exe path>/<escaped type>/<escaped name>".
QString ResourceUrl(const QString& executablePath, const QString& type, const QString& name);
// The file or Qt resource path an address names, or an empty text.
QString ResourcePathForUrl(const QString& url);
// The folder documents are read from; empty: the program's resources.
void SetDocumentFolder(const QString& folder);
QString DocumentFolder();
// Resolves a reference found on the page at `base` (a relative path such as
// ../css/home.css, an absolute address, or a fragment) to an absolute address.
QString ResolveUrlReference(const QString& base, const QString& reference);
// Reads "%" and two hexadecimal digits back as one character.  Codes above
// FF, written with more digits, cannot be told from a following letter; the
// type and name folders of our documents never hold such characters.
QString UnescapeResourceUrlPart(const QString& text);

} // namespace vm

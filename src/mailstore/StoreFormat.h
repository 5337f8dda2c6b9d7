#pragma once

#include <QString>

// Thunderbird keeps a store's messages either as one mbox file per folder or, in a maildir
// store, as one file per message in the folder's "cur/" directory; it shows only the form its
// store is set to. Restored folders that go into a store of the other form are turned into its
// form here, in place below root: folders in ".sbd" directories included, the indexes of the
// converted folders removed so that Thunderbird builds them anew. False when a folder could not
// be converted; the folders converted before it stay converted, the one that failed as it was.

// Each maildir folder becomes an mbox file (mboxrd: a "From " line before each message,
// message lines that begin with "From " quoted with ">").
bool ConvertMaildirToMbox(const QString& root);
// Each mbox file becomes a maildir folder with one file per message, the quoting undone.
bool ConvertMboxToMaildir(const QString& root);

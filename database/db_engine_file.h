// CDbEngineFile: one open table file (.dbf with its .cdx) of the engine.
// Results are the engine's: 0 = done or positioned, r4eof/r4bof end a walk,
// negative values are errors (already reported to the engine's log).
#pragma once
#include "database/engine/c4dll.h"

class CDbEngineFile {
public:
    CDbEngineFile() = default;
    CDbEngineFile(const CDbEngineFile&) = default;
    CDbEngineFile& operator=(const CDbEngineFile&) = default;

    // Creates the files from the descriptions; 0 on success, else the error.
    // Never replaces an existing table: the engine refuses to create over one.
    int Create(CODE4* session, const char* path, const FIELD4INFO* fields, const TAG4INFO* tags);
    // Opens an existing table; 0 on success, else the error.
    int Open(CODE4* session, const char* path);
    // Makes sure the open table's index holds the declared tags, building the
    // missing ones (an index that was deleted or damaged beyond reading).
    int EnsureTags(const TAG4INFO* tags);
    int Close();

    int NumFields();
    // Selects the tag of that name as the order; null selects record order.
    void SelectTag(const char* name);
    int GoTop();
    int Skip(long count);
    int Go(long record);
    int LockAll();
    int AppendStart();
    void Blank();
    int Append();
    int Unlock();
    long RecordCount();
    // Writes the changed current record (and its index keys) to the file.
    int Flush();
    // Marks the current record deleted (removed by the next Pack).
    void Delete();
    bool IsDeleted();
    int Pack();
    DATA4* Handle() const { return data_; }

private:
    DATA4* data_ = nullptr;
};

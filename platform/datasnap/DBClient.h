#pragma once
// The in-memory data set with its change log (TClientDataSet), the provider
// that fills it from a query, the data source the grid binds to, and the
// field objects.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbx/SqlExpr.h"
#include "platform/rtl/NonCopyable.h"
#include "platform/rtl/SysUtils.h"

namespace datasnap {

using rtl::AnsiString;
using dbx::TFieldType;
using dbx::TSQLTimeStamp;

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };
enum class TUpdateStatus { usUnmodified, usModified, usInserted, usDeleted };
enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

// The rows the list's open in progress has read so far, updated every
// block of rows: for a display of the progress, read from another thread.
std::int64_t RowsOpening();

class TClientDataSet;
class TDataSource;

// A field of a TClientDataSet. Constructing one with its data set appends it
// to the data set's fields (persistent fields), in construction order.
class TField : private rtl::NonCopyable {
public:
    TField(TClientDataSet& dataSet, const AnsiString& fieldName, TFieldType type, int size = 0);
    virtual ~TField();

    const AnsiString& FieldName() const { return name_; }
    TFieldType DataType() const { return type_; }
    int Size() const { return size_; }
    int Index() const { return index_; }
    TClientDataSet& DataSet() const { return *dataSet_; }

    AnsiString DisplayLabel;          // empty: the field name is shown
    AnsiString GetDisplayLabel() const { return DisplayLabel.empty() ? name_ : DisplayLabel; }
    int DisplayWidth = 0;             // characters; 0: the type's default (integers 10, text its size)
    int GetDisplayWidth() const;
    bool Visible = true;
    unsigned ProviderFlags = dbx::kDefaultProviderFlags;
    TAlignment Alignment;             // numbers right, everything else left

    // The current row's value.
    bool IsNull() const;
    std::int32_t AsInteger() const;   // null reads as 0
    AnsiString AsString() const;      // null reads as ""
    // AsString without a copy, valid until the row, its values or the data
    // set change.
    std::string_view AsStringView() const;
    TSQLTimeStamp AsSQLTimeStamp() const;
    // Writing needs edit or insert state; a text longer than Size is cut.
    void SetAsInteger(std::int32_t v);
    void SetAsString(std::string_view v);  // converts for numeric fields (EConvertError)
    void SetAsSQLTimeStamp(const TSQLTimeStamp& v);
    void Clear();
    // What the grid shows for the current row.
    AnsiString DisplayText() const;

    // The current row's value as fetched from the provider (null for a row
    // added in memory): what a removal selects the database rows by.
    bool OldIsNull() const;
    std::int32_t OldAsInteger() const;
    AnsiString OldAsString() const;

    // Any row's current value, by row index (0-based), without moving the
    // cursor: what a grid paints from.
    bool IsNullAt(int row) const;
    std::int32_t AsIntegerAt(int row) const;
    AnsiString DisplayTextAt(int row) const;

private:
    friend class TClientDataSet;
    TClientDataSet* dataSet_;
    AnsiString name_;
    TFieldType type_;
    int size_;
    int index_ = 0;
};

class TIntegerField : public TField {
public:
    TIntegerField(TClientDataSet& ds, const AnsiString& name) : TField(ds, name, TFieldType::ftInteger) {}
};
class TStringField : public TField {
public:
    TStringField(TClientDataSet& ds, const AnsiString& name, int size) : TField(ds, name, TFieldType::ftString, size) {}
};
class TSQLTimeStampField : public TField {
public:
    TSQLTimeStampField(TClientDataSet& ds, const AnsiString& name) : TField(ds, name, TFieldType::ftTimeStamp) {}
};

// Fills a client data set from its source query.
class TDataSetProvider {
public:
    dbx::TSQLQuery* DataSet = nullptr;
};

// What a data source hears from its data set, after the change has been
// made. Row numbers are 0-based indexes into the visible rows, the row being
// inserted included, numbered as they stand when the call is made.
//  - Open and Close: ActiveChanged only (rows, cursor and state are all new).
//  - CancelUpdates: RecordsReset only (same).
//  - Insert/Append: RecordInserted(p), CursorMoved, StateChanged.
//  - Cancel of an insert, Delete: RecordRemoved(p), CursorMoved(-1, row now
//    current or -1 when empty), and for the cancel StateChanged.
//  - RewriteTexts: RecordsReset only.
//  - Edit: StateChanged. A field written: RecordChanged(current row).
//    Post and Cancel of an edit: RecordChanged(row), StateChanged.
//  - Moves: CursorMoved(old, new), only when the row changes. oldRow is the
//    row that was current, in the numbering after any insert or removal
//    already reported, or -1 when there was none or it is gone.
class TDataLink {
public:
    virtual ~TDataLink() = default;
    virtual void ActiveChanged() {}             // opened or closed: everything is new
    virtual void RecordsReset() {}              // rows replaced wholesale (e.g. CancelUpdates)
    virtual void RecordInserted(int row) {}
    virtual void RecordRemoved(int row) {}
    virtual void RecordChanged(int row) {}
    virtual void CursorMoved(int oldRow, int newRow) {}
    virtual void StateChanged() {}              // browse / edit / insert
    // The data source is being destroyed: forget it, without calling it.
    virtual void DataSourceDestroyed(TDataSource* source) {}
};

class TDataSource {
public:
    TDataSource() = default;
    ~TDataSource();
    TClientDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TClientDataSet* ds);
    void AddLink(TDataLink* link);
    void RemoveLink(TDataLink* link);

private:
    friend class TClientDataSet;
    TClientDataSet* dataSet_ = nullptr;
    std::vector<TDataLink*> links_;
};

class TClientDataSet : private rtl::NonCopyable {
public:
    using TDataSetNotifyEvent = std::function<void(TClientDataSet&)>;

    TClientDataSet();
    ~TClientDataSet();

    TDataSetProvider* Provider = nullptr;
    // Events. BeforeDelete may throw rtl::EAbort to stop the delete silently.
    // BeforeOpen fires before Open fetches (not when it fails for want of
    // a provider).
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeDelete, AfterDelete, BeforePost, AfterPost, AfterScroll;

    // Opening fetches every row of the provider's query (opening it, and the
    // connection with it, when needed), closes the query, then fires AfterOpen
    // and AfterScroll on the first row. Fields are matched to the query's
    // columns by name ("Field 'X' not found"); without persistent fields, one
    // field per column is made, and dropped again on Close. A failure leaves
    // the data set closed. Without a provider or query: "Missing data
    // provider or data packet".
    void Open();
    // An empty in-memory data set over the persistent fields, no provider.
    void CreateDataSet();
    void Close();
    bool Active() const;
    void SetActive(bool v) { v ? Open() : Close(); }

    int FieldCount() const { return static_cast<int>(fields_.size()); }
    TField& Fields(int i) const { return *fields_.at(static_cast<size_t>(i)); }
    TField* FindField(std::string_view name) const;
    TField& FieldByName(std::string_view name) const;  // "Field 'X' not found"

    // Rows shown, including a row being inserted.
    int RecordCount() const;
    bool IsEmpty() const { return RecordCount() == 0; }
    int RecNo() const;                  // 1-based; 0 when empty or closed
    void SetRecNo(int recNo);           // 1-based
    int CurrentRow() const { return RecNo() - 1; }
    bool Eof() const;
    bool Bof() const;
    void First();
    void Next();
    void Prior();
    void Last();
    int MoveBy(int distance);

    // Edit, Insert, Append, Post, Delete and the moves refuse on a closed
    // data set: "Cannot perform this operation on a closed dataset". Moves
    // post a pending edit first (CheckBrowseMode).
    TDataSetState State() const;
    void Edit();       // on an empty data set: Insert
    void Post();       // nothing to do in browse state
    void Cancel();     // an insert: the row goes; the cursor to the row that was current
    void Insert();     // a new empty row at the current place
    void Append();     // a new empty row after the last
    // Cancels an insert (no BeforeDelete); otherwise posts a pending edit,
    // refuses an empty data set ("Cannot perform this operation on an empty
    // dataset"), fires BeforeDelete, removes the current row and moves to the
    // next one (or the new last), then fires AfterDelete and AfterScroll.
    void Delete();
    // Puts a pending edit into browse state: post when modified, else cancel.
    void CheckBrowseMode();
    bool Modified() const;

    // The change log.
    int ChangeCount() const;
    TUpdateStatus UpdateStatus() const;   // of the current row
    // Back to the rows as fetched: edits undone, inserted rows gone, deleted
    // rows back in their places.
    void CancelUpdates();
    // Makes the current rows the rows as fetched and empties the change log.
    void MergeChangeLog();

    // A pass over every row, first to last, with the outcome of editing
    // each row, writing some of the given text fields and posting it, for a
    // list too long for an edit and a post per row. For each row and each
    // of `fields` (in that order), rewrite(row, i, text, out) gets the
    // field's current text (null reads as "") and either returns true with
    // the new text in out (cut to the field's size, never null), or false to
    // leave the field as it is. A row with at least one field written stands
    // in the change log as modified (an inserted row stays inserted),
    // whatever the new values. No events fire; the links hear RecordsReset.
    // A pending edit is posted first. The pass ends where a walk with Next
    // ends: on the last row with Eof true, or with Bof and Eof true when
    // there are no rows. An exception from rewrite ends the pass on the
    // first row (in the list's order) that raised one, left as it was, with
    // every row before it rewritten and every row after it as it was, and
    // goes on to the caller. rewrite must not change the data set.
    //
    // A long list is split between threads (`threads`, 0: as many as the
    // machine has, up to 8, and one for each 16,384 rows at the most): each
    // row's calls come from one thread, in field order, but rows are
    // rewritten side by side, so rewrite must be safe to call from several
    // threads at once.
    using TTextRewrite =
        std::function<bool(std::size_t row, std::size_t field, std::string_view text, AnsiString& out)>;
    void RewriteTexts(const std::vector<TField*>& fields, const TTextRewrite& rewrite, unsigned threads = 0);

    // The same pass made by Open itself, while rewrite is set: the rows are
    // rewritten as they come in from the provider, a block at a time while
    // the next ones are fetched, instead of once the whole list is in. Open
    // leaves the list as Open followed by RewriteTexts(fields, rewrite)
    // leaves it: the same records and change log, the cursor where that
    // pass ends (on the last row with Eof, or on the row that raised) when
    // AfterOpen and AfterScroll fire. The links hear ActiveChanged only.
    // rewrite is called on the thread that opens, row after row. An
    // exception from it goes on to Open's caller after AfterOpen, with the
    // data set open and AfterScroll not fired, as from an AfterOpen that
    // made the pass. fields must be this data set's text fields.
    struct TOpenRewrite {
        std::vector<TField*> fields;
        TTextRewrite rewrite;
    };
    TOpenRewrite OpenRewrite;

    // Bytes held for the rows (records, original and current, and the row
    // index): what a large list costs.
    std::size_t MemoryUsage() const;

    // Holds back what the data sources hear while a pass walks many rows:
    // nested pairs; at the outermost EnableControls the links hear one
    // ActiveChanged when the data set was opened or closed meanwhile, else
    // one RecordsReset when anything changed (rows, cursor or state), else
    // nothing. Events (AfterScroll, AfterPost, ...) still fire.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const;

    struct Impl;
    Impl& impl() const { return *impl_; }

private:
    friend class TField;
    friend class TDataSource;
    std::unique_ptr<Impl> impl_;
    std::vector<TField*> fields_;
    std::vector<TDataSource*> sources_;
};

}  // namespace datasnap

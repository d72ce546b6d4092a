#pragma once
// The connection and query components, on the Firebird client's OO API.
// Text columns arrive as the bytes the server sends (Windows-1252 in the
// suite's database); nothing is transcoded here.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/NonCopyable.h"
#include "platform/rtl/SysUtils.h"

namespace dbx {

using rtl::AnsiString;

enum class TFieldType { ftUnknown, ftSmallint, ftInteger, ftLargeint, ftFMTBcd, ftFloat,
                        ftString, ftDate, ftTime, ftTimeStamp, ftBoolean, ftBlob };

// Which columns an update would write, locate by and key on. Kept on the
// field objects; nothing here sends changes back.
enum TProviderFlag : unsigned { pfInUpdate = 1, pfInWhere = 2, pfInKey = 4, pfHidden = 8 };
constexpr unsigned kDefaultProviderFlags = pfInUpdate | pfInWhere;

// Date and time as the database layer carries them. Fractions are in
// 1/10000 of a second, the server's own resolution.
struct TSQLTimeStamp {
    int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Fractions = 0;
    bool operator==(const TSQLTimeStamp&) const = default;
};

// The layer's text form of a date, time and timestamp: what a Brazilian
// operator reads (dd/mm/yyyy, hh:nn:ss).
AnsiString DateToText(const TSQLTimeStamp& t);
AnsiString TimeToText(const TSQLTimeStamp& t);
AnsiString TimeStampToText(const TSQLTimeStamp& t);

// The server's date (days since 17 November 1858) and time (1/10000 s since
// midnight) as calendar parts, as the client library decodes them.
void DecodeDate(std::int32_t day, unsigned& year, unsigned& month, unsigned& dayOfMonth);
void DecodeTime(std::uint32_t t, unsigned& hours, unsigned& minutes, unsigned& seconds, unsigned& fractions);
// And back, as the client library encodes them. Unchecked: the parts are
// taken to be a valid date (years 1 to 9999) and time.
std::int32_t EncodeDate(unsigned year, unsigned month, unsigned dayOfMonth);
std::uint32_t EncodeTime(unsigned hours, unsigned minutes, unsigned seconds, unsigned fractions);

class TSQLConnection;
class TSQLQuery;
class InputMessage;

// A failure reported by the Firebird client: the message is the client's
// formatted status text; the codes let callers tell kinds of failure apart
// without reading text.
class EDBXError : public rtl::EDatabaseError {
public:
    EDBXError(AnsiString message, std::vector<std::intptr_t> codes)
        : rtl::EDatabaseError(std::move(message)), ErrorCodes(std::move(codes)) {}
    // The isc_* codes of the status vector, in order.
    std::vector<std::intptr_t> ErrorCodes;
    bool HasCode(std::intptr_t code) const;
    // A row held by another transaction (isc_deadlock, isc_update_conflict,
    // isc_lock_conflict, isc_lock_timeout).
    bool IsLockConflict() const;
    // The server refused the user name or password (isc_login).
    bool IsLoginFailure() const;
    // The server or the network went away under the attachment.
    bool IsConnectionLost() const;
    // Another transaction changed or deleted the row after this one's
    // snapshot began (isc_update_conflict).
    bool IsUpdateConflict() const;
    // A value cannot be carried between character sets
    // (isc_transliteration_failed).
    bool IsTransliterationFailure() const;
};

// The login dialog seam: the window layer installs one (LoginPrompt true).
// Gets the database name (ConnectionName) and the user name; returns false
// when the operator cancels, which makes the connection fail.
using TLoginPromptFunc = std::function<bool(const AnsiString& databaseName,
                                            AnsiString& userName, AnsiString& password)>;
void SetLoginPromptHandler(TLoginPromptFunc handler);

// How much of other transactions' work an explicit transaction sees.
// ReadCommitted: each statement sees what is committed when it runs (rows
// other transactions hold make it wait). SnapShot: the whole transaction sees
// the database as it was when it started, so what it reads is what its
// later statements act on.
enum class TDBXIsolation { ReadCommitted, SnapShot };

// An explicit transaction (dbExpress's TDBXTransaction). A failed statement
// does not end a Firebird transaction: the caller must roll back.
class TDBXTransaction {
public:
    virtual ~TDBXTransaction() = default;
};

namespace fb {
class AttachAheadWork;
}

// An attach started ahead (TSQLConnection::AttachAhead), for a connection to
// adopt (TSQLConnection::Adopt); nothing else can take it. What is not
// adopted is let go of when this goes, once the attach has finished.
class TAttachAhead {
public:
    TAttachAhead();
    TAttachAhead(TAttachAhead&&) noexcept;
    TAttachAhead& operator=(TAttachAhead&&) noexcept;
    TAttachAhead(const TAttachAhead&) = delete;
    ~TAttachAhead();
    // Whether it holds an attach (started, and not adopted yet).
    explicit operator bool() const { return work_ != nullptr; }
    // Waits until the thread has done all it does before a connect takes
    // it over: attached, and opened and fetched what it was given (a seam
    // for tests that need the rows fetched ahead to be in).
    void Settle() const;

private:
    friend class TSQLConnection;
    std::unique_ptr<fb::AttachAheadWork> work_;
};

class TSQLConnection : private rtl::NonCopyable {
public:
    TSQLConnection();
    ~TSQLConnection();

    // name=value lines handed to the driver: Database, User_Name, Password,
    // RoleName, ServerCharSet, SQLDialect, LockTimeout (seconds, 1..32767,
    // default 5); other names are kept and ignored.
    rtl::TStringList Params;

    const AnsiString& ConnectionName() const;
    // The empty name empties Params.
    void SetConnectionName(const AnsiString& v);
    AnsiString DriverName;
    AnsiString GetDriverFunc;
    bool KeepConnection = true;
    AnsiString LibraryName;
    bool LoadParamsOnConnect = false;
    bool LoginPrompt = true;
    AnsiString VendorLib;
    // The configuration file VendorLib was read from, if any: a library
    // named by a file is loaded only when nobody else can write the file
    // or the library (fb::LoadClient). LoadParamsOnConnect sets it to the
    // connections file when its entry names the library.
    AnsiString VendorLibSource;

    bool Connected() const;
    // true connects (raises rtl::EDatabaseError on failure); false closes.
    void SetConnected(bool v);
    void Open() { SetConnected(true); }
    void Close() { SetConnected(false); }

    // Starts attaching as this connection would connect, on a thread of
    // its own, and returns at once: a program that knows its settings early
    // builds its window meanwhile, the attach costing about as much. Empty
    // (nothing started) for a connection that prompts for its login, loads
    // its parameters on connecting or would refuse to connect with these
    // settings, or when no thread can be made.
    //
    // With openAhead (a statement that takes no parameters), the thread
    // then opens it, as a query outside an explicit transaction would, and
    // fetches its first rows, about aheadBytes of them as the client writes
    // them, until the connect. The adopting connection's first query open
    // of exactly that text, outside an explicit transaction, takes them over
    // and goes on fetching from there: the same rows, values, end and
    // errors, each error raised by the Next that reaches its row. Any other
    // first open, or the connection closing, lets them go. A statement the
    // thread cannot open is left for the query to open, and to fail as it
    // would.
    [[nodiscard]] TAttachAhead AttachAhead(const AnsiString& openAhead = {}, std::size_t aheadBytes = 4 << 20) const;
    // Takes an attach started ahead over: this connection's next connect
    // waits for it and takes its attachment, or raises its failure (whatever
    // failed on its thread), when the settings are still those it was
    // started with; otherwise lets it go and attaches anew. One at a time:
    // adopting another lets go of the one adopted before, and destroying
    // the connection lets go of one not taken yet.
    void Adopt(TAttachAhead ahead);
    // How many attaches the layer has made in this process (a seam for
    // tests that check that one was taken over).
    static std::uint64_t AttachCount();

    // Explicit transactions.
    TDBXTransaction* BeginTransaction(TDBXIsolation isolation = TDBXIsolation::ReadCommitted);
    void CommitFreeAndNil(TDBXTransaction*& t);
    void RollbackFreeAndNil(TDBXTransaction*& t);
    bool InTransaction() const;

    // Counts the statements prepared on this connection (a seam for tests
    // that check caching).
    std::uint64_t StatementCount() const;
    // Counts the query opens on this connection that took over a statement
    // opened ahead (a seam for tests).
    std::uint64_t OpenedAheadCount() const;

    // Where LoadParamsOnConnect reads its connection entries.
    static AnsiString ConnectionsFile();

    struct Impl;

private:
    friend class TSQLQuery;
    friend class TSQLField;
    Impl& impl() { return *impl_; }
    TDBXTransaction* DoBeginTransaction(TDBXIsolation isolation);
    void DoCommit(TDBXTransaction*& t);
    void DoRollback(TDBXTransaction*& t);
    std::unique_ptr<Impl> impl_;
};

// A column of an open query, for the current row.
class TSQLField {
public:
    const AnsiString& FieldName() const { return name_; }
    TFieldType DataType() const { return type_; }
    int Size() const { return size_; }      // characters, for text
    int Scale() const { return scale_; }    // decimal digits after the point
    int Index() const { return index_; }
    unsigned ProviderFlags = kDefaultProviderFlags;

    bool IsNull() const;
    std::int32_t AsInteger() const;
    std::int64_t AsLargeInt() const;
    double AsFloat() const;
    // The layer's text form: text as stored, integers in decimal, scaled
    // numerics with their decimals, dates as dd/mm/yyyy; null gives "".
    AnsiString AsString() const;
    // For text columns, a view of the bytes in the fetch buffer, valid until
    // the next row is fetched; empty for null.
    std::string_view AsStringView() const;
    TSQLTimeStamp AsSQLTimeStamp() const;
    // IsNull and the value in one call, for a reader that walks every row
    // (the client data set's fetch): false for null, v untouched; otherwise
    // v as AsInteger, AsSQLTimeStamp or AsStringView give it, and the same
    // errors.
    bool TryInteger(std::int32_t& v) const;
    bool TrySQLTimeStamp(TSQLTimeStamp& v) const;
    bool TryStringView(std::string_view& v) const;

    // Writing the value back. A byte string (text, octets, blob) may be
    // written whole or in pieces; everything else only whole.
    bool IsByteString() const;
    // A CHAR: its value is padded to the column's length with PadByte()
    // (a space, or a zero byte for octets).
    bool IsFixedChar() const;
    char PadByte() const;
    // A byte string's bytes as fetched: a CHAR with its padding, a blob
    // whole; "" for null.
    std::string AsBytes() const;
    // A literal (Firebird, dialect 3) that assigns exactly the fetched value
    // to the column: "NULL", integers and scaled numbers in decimal, floats
    // as an exact product of an integer and a power of two (Firebird's own
    // reading of decimal floats is not exact), dates and times with their
    // fractions, TRUE/FALSE, byte strings in hexadecimal with their
    // character set.
    AnsiString AsSQLLiteral() const;
    // A byte string literal of this column's kind holding the given bytes.
    AnsiString ByteStringLiteral(std::string_view bytes) const;
    // Where a piece of a byte string that starts at `from` and takes at most
    // `max` bytes ends without splitting a character of the text's
    // character set; and how many characters some whole ones make.
    std::size_t PieceEnd(std::string_view bytes, std::size_t from, std::size_t max) const;
    std::size_t CharLength(std::string_view bytes) const;

private:
    friend class TSQLQuery;
    TSQLQuery* owner_ = nullptr;
    AnsiString name_;
    TFieldType type_ = TFieldType::ftUnknown;
    int size_ = 0, scale_ = 0, index_ = 0;
    unsigned sqlType_ = 0, offset_ = 0, nullOffset_ = 0, length_ = 0;
    int subType_ = 0;              // blobs: 1 text
    unsigned charSet_ = 0;         // the character set the text arrives in
    int column_ = -1;              // the statement's column, -1 while unbound
    mutable AnsiString text_;      // AsStringView's backing for non-text types
    const unsigned char* data() const;
};

// A positional parameter of a query: the value of one "?" of its
// statement, sent as its type and converted by the server to what the
// statement takes there (an integer to a scaled number, a timestamp to a
// date, a text to a number). Until it is given a value it has none, and the
// statement does not run; Clear gives it null.
class TParam {
public:
    void SetAsInteger(std::int32_t v);
    // Bytes as the column stores them (the connection's character set), at
    // most 32765 of them (a longer text raises rtl::EDatabaseError).
    void SetAsString(const AnsiString& v);
    // Raises rtl::EConvertError for a date or time that does not exist.
    void SetAsSQLTimeStamp(const TSQLTimeStamp& v);
    void Clear();
    bool IsNull() const { return kind_ == Kind::Null; }

private:
    friend class InputMessage;
    enum class Kind : unsigned char { None, Null, Integer, Text, TimeStamp };
    Kind kind_ = Kind::None;
    std::int32_t integer_ = 0;
    AnsiString text_;
    TSQLTimeStamp timeStamp_;
};

class TSQLQuery : private rtl::NonCopyable {
public:
    TSQLQuery();
    ~TSQLQuery();

    TSQLConnection* SQLConnection = nullptr;
    rtl::TStringList SQL;
    // The statement text: the lines of SQL joined with CR LF.
    AnsiString Text() const;
    // What Text() is for these lines.
    static AnsiString TextOf(const rtl::TStringList& sql);

    // Read ahead, for a reader that walks every row at once: while this is
    // true at Open, a thread of the query's own fetches the rows a few
    // chunks ahead of Next, so that the reader's work on a row overlaps the
    // engine's on the next ones. The rows, their values, the end and each
    // error are what they are without it, an error raised by the Next that
    // reaches its row, never earlier. Close stops the thread. Meanwhile the
    // connection serves only this reader's own calls (a blob's text, say).
    bool FetchAhead = false;
    // Rows in each chunk read ahead; 0 sizes a chunk to about 64 kB.
    unsigned FetchAheadChunkRows = 0;
    // While this is true, Close keeps the statement prepared and the next
    // Open of the same text on the same connection runs it again, in the
    // transaction current then, without preparing it anew: for a short
    // read made often, whose preparing costs more than its run. A prepared
    // statement holds the tables it reads against changes to their
    // structure: only for tables nobody alters, the system's own.
    bool KeepPrepared = false;

    // Opens a statement that returns rows; connects first when needed. A
    // statement outside an explicit transaction runs in its own one,
    // committed when the query closes.
    void Open();
    void Close();
    bool Active() const;
    bool Eof() const;
    void Next();
    // Runs a statement that returns no rows; returns the rows affected. The
    // statement stays prepared while the text and the connection stay the
    // same: the next ExecSQL runs it again with the parameters' new values.
    int ExecSQL();

    // The statement's "?" parameters by position: Params(0) is the first.
    // One exists from its first use and keeps its value until given
    // another. Open and ExecSQL raise when a parameter of the statement has
    // no value, or when more are given than the statement takes.
    TParam& Params(int i);
    int ParamCount() const;
    // No parameters at all, for a statement that takes fewer.
    void ClearParams();

    // Persistent fields: defined before Open, they stay valid for the
    // query's life; Open binds each to the column of the same name and fails
    // when the statement lacks one or gives it an incompatible type. Without
    // persistent fields, Open makes one field per column.
    TSQLField* AddField(const AnsiString& name, TFieldType type, int size = 0,
                        unsigned providerFlags = kDefaultProviderFlags);

    int FieldCount() const;
    TSQLField& Fields(int i);
    TSQLField* FindField(std::string_view name);
    TSQLField& FieldByName(std::string_view name);  // raises "Field 'X' not found"

    struct Impl;

private:
    friend class TSQLField;
    friend struct TSQLConnection::Impl;
    Impl& impl() { return *impl_; }
    void OpenOn(TSQLConnection& conn);
    int ExecOn(TSQLConnection& conn);
    std::unique_ptr<Impl> impl_;
    std::vector<std::unique_ptr<TSQLField>> fields_;
    std::deque<TParam> params_;   // a deque: a parameter stays where it is as more are added
    bool persistent_ = false;
};

}  // namespace dbx

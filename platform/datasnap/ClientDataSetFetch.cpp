// Opening from the provider: every row of the query packed into an original
// record, the query closed after the last.
#include <algorithm>

#include "platform/datasnap/DBClientImpl.h"

namespace datasnap {

void TClientDataSet::Impl::Fetch(dbx::TSQLQuery& q) {
    if (!q.Active()) q.Open();
    try {
        if (ds.fields_.empty()) {
            for (int i = 0; i < q.FieldCount(); ++i) {
                dbx::TSQLField& c = q.Fields(i);
                TFieldType t = c.DataType();
                int size = c.Size();
                if (KindOf(t) == SlotKind::Text && t != TFieldType::ftString) {
                    t = TFieldType::ftString;   // numerics beyond 32 bits, blobs: their text form
                    size = std::max(size, 32);
                }
                ownFields.push_back(std::make_unique<TField>(ds, c.FieldName(), t, size));
            }
        }
        BuildLayout();
        std::vector<dbx::TSQLField*> src(ds.fields_.size());
        for (std::size_t f = 0; f < src.size(); ++f) {
            src[f] = q.FindField(ds.fields_[f]->FieldName());
            if (!src[f]) throw EDatabaseError("Field '" + ds.fields_[f]->FieldName() + "' not found");
        }
        while (!q.Eof()) {
            for (std::size_t f = 0; f < src.size(); ++f) {
                dbx::TSQLField& c = *src[f];
                FieldIn& v = staging[f];
                v.shared = false;
                v.null = c.IsNull();
                if (v.null) continue;
                const detail::Slot& s = layout.slots[f];
                switch (s.kind) {
                case SlotKind::Int: v.i = c.AsInteger(); break;
                case SlotKind::TimeStamp: v.ts = PackStamp(c.AsSQLTimeStamp()); break;
                case SlotKind::Text:
                    if (c.DataType() == TFieldType::ftString) {
                        v.s = c.AsStringView();
                    } else {
                        temps[f] = c.AsString();
                        v.s = temps[f];
                    }
                    if (v.s.size() > std::size_t(s.size)) v.s = v.s.substr(0, std::size_t(s.size));
                    break;
                }
            }
            Byte* rec = origArena.Allocate(SizeOf(staging));
            Write(rec, staging);
            fetched.push_back(rec);
            q.Next();
        }
        q.Close();
    } catch (...) {
        try { q.Close(); } catch (...) {}
        Reset();
        throw;
    }
    rows.resize(fetched.size());
    for (std::size_t i = 0; i < fetched.size(); ++i)
        rows[i] = Row{fetched[i], std::uint32_t(i), TUpdateStatus::usUnmodified};
}

void TClientDataSet::Open() {
    if (Active()) return;
    if (!Provider || !Provider->DataSet) throw EDatabaseError(kNoProvider);
    impl_->Fetch(*Provider->DataSet);
    impl_->Activate();
}

}  // namespace datasnap

// TDataSource: what binds the grid's links to a data set.
#include <algorithm>

#include "platform/datasnap/DBClientImpl.h"

namespace datasnap {

TDataSource::~TDataSource() {
    if (dataSet_) {
        auto& s = dataSet_->sources_;
        s.erase(std::remove(s.begin(), s.end(), this), s.end());
    }
    // A link that outlives its source (a grid freed after the data module)
    // must not call it afterwards.
    const std::vector<TDataLink*> links = std::move(links_);
    for (TDataLink* l : links) l->DataSourceDestroyed(this);
}

void TDataSource::SetDataSet(TClientDataSet* ds) {
    if (ds == dataSet_) return;
    if (dataSet_) {
        auto& s = dataSet_->sources_;
        s.erase(std::remove(s.begin(), s.end(), this), s.end());
    }
    dataSet_ = ds;
    if (ds) ds->sources_.push_back(this);
    for (std::size_t i = 0; i < links_.size(); ++i) links_[i]->ActiveChanged();
}

void TDataSource::AddLink(TDataLink* link) {
    if (link && std::find(links_.begin(), links_.end(), link) == links_.end()) links_.push_back(link);
}

void TDataSource::RemoveLink(TDataLink* link) {
    links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
}

}  // namespace datasnap

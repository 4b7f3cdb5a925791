// Relations: building the rows of a query and walking them.
#include "relate.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "session.h"

namespace c4 {

namespace {

constexpr uint32_t kScanChunk = 512;

struct Range {
    bool hasLo = false, hasHi = false, equality = false;
    std::string lo, hi;
};

void Conjuncts(const ExprNode* n, std::vector<const ExprNode*>* out) {
    if (n->kind == NodeKind::And) {
        Conjuncts(n->args[0].get(), out);
        Conjuncts(n->args[1].get(), out);
    } else {
        out->push_back(n);
    }
}

std::string FlipOp(const std::string& op) {
    if (op == "<") return ">";
    if (op == ">") return "<";
    if (op == "<=") return ">=";
    if (op == ">=") return "<=";
    return op;
}

int CompareValues(const Value& a, const Value& b) {
    if (a.type == ValueType::Number) return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
    if (a.type == ValueType::Logical) return (a.logical ? 1 : 0) - (b.logical ? 1 : 0);
    int c = a.text.compare(b.text);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

Relation::Relation(Data* data, Relation* parent) : data_(data), parent_(parent) {
    if (data_) data_->RegisterRelation(Root());
}

Relation::~Relation() {
    slaves_.clear();
    if (data_) data_->UnregisterRelation(Root());
}

CODE4* Relation::c4() const {
    const Relation* r = this;
    while (r) {
        if (r->data_) return r->data_->c4();
        r = r->parent_;
    }
    return nullptr;
}

int Relation::Fail(int code, long location, const std::string& detail) {
    return ReportError(c4(), code, location, detail);
}

Relation* Relation::AddSlave(Data* slave, const std::string& masterExpression, TagHandle* slaveTag) {
    if (!data_) {
        Fail(e4relate, kLocRelate, "the master table is closed");
        return nullptr;
    }
    if (!slaveTag || !slave->TagOf(slaveTag)) {
        Fail(e4tagName, kLocRelate, "a slave needs a tag of its table");
        return nullptr;
    }
    std::string err;
    std::unique_ptr<Expression> e =
        Expression::Parse(masterExpression, std::vector<RecordSource*>{data_->Source()}, &err);
    if (!e) {
        Fail(e4expression, kLocRelate, "master expression " + masterExpression + ": " + err);
        return nullptr;
    }
    std::unique_ptr<Relation> s(new Relation(nullptr, this));
    s->data_ = slave;
    slave->RegisterRelation(Root());
    s->masterExpr_ = std::move(e);
    s->slaveTag_ = slaveTag;
    slaves_.push_back(std::move(s));
    Root()->built_ = false;
    return slaves_.back().get();
}

int Relation::SetType(int type) {
    if (type != relate4exact && type != relate4scan && type != relate4approx)
        return Fail(e4parm, kLocRelate, "unknown relation type");
    int old = type_;
    type_ = type;
    return old;
}

int Relation::SetQuery(const char* text) {
    Relation* root = Root();
    root->hasQuery_ = text && *text;
    root->query_ = text ? text : "";
    root->built_ = false;
    return r4success;
}

int Relation::SetSort(const char* text) {
    Relation* root = Root();
    root->hasSort_ = text && *text;
    root->sort_ = text ? text : "";
    root->built_ = false;
    return r4success;
}

void Relation::Preorder(std::vector<Relation*>* out) {
    out->push_back(this);
    for (auto& s : slaves_) s->Preorder(out);
}

void Relation::DetachData(Data* data) {
    std::vector<Relation*> all;
    Preorder(&all);
    for (Relation* r : all)
        if (r->data_ == data) r->data_ = nullptr;
    built_ = false;
    rows_.clear();
    rowCount_ = 0;
}

void Relation::CloseFiles() {
    std::vector<Relation*> all;
    Preorder(&all);
    std::vector<Data*> datas;
    for (Relation* r : all)
        if (r->data_ && std::find(datas.begin(), datas.end(), r->data_) == datas.end()) datas.push_back(r->data_);
    for (Data* d : datas) {
        d->Close();
        delete d;
    }
}

void Relation::OnPack(Data* data, const std::vector<uint32_t>& mapping) {
    if (!built_) return;
    size_t w = nodes_.size();
    std::vector<uint32_t> kept;
    size_t newCount = 0, before = 0;
    bool currentKept = false;
    long newPos = 0;
    for (size_t i = 0; i < rowCount_; ++i) {
        bool alive = true;
        for (size_t k = 0; k < w; ++k) {
            uint32_t& r = rows_[i * w + k];
            if (nodes_[k]->data_ != data || r == 0) continue;
            uint32_t m = r < mapping.size() ? mapping[r] : r;
            if (m == 0) alive = false;
            else r = m;
        }
        if (static_cast<long>(i) < pos_) before += alive ? 1 : 0;
        if (static_cast<long>(i) == pos_ && alive) {
            currentKept = true;
            newPos = static_cast<long>(newCount);
        }
        if (!alive) continue;
        kept.insert(kept.end(), rows_.begin() + static_cast<std::ptrdiff_t>(i * w),
                    rows_.begin() + static_cast<std::ptrdiff_t>((i + 1) * w));
        ++newCount;
    }
    rows_.swap(kept);
    if (pos_ >= 0 && pos_ < static_cast<long>(rowCount_)) {
        if (currentKept) {
            pos_ = newPos;
            gap_ = false;
        } else {
            // the row we stood on is gone: stand between its neighbours
            pos_ = static_cast<long>(before);
            gap_ = true;
        }
    } else if (pos_ >= static_cast<long>(rowCount_)) {
        pos_ = static_cast<long>(newCount);
    }
    rowCount_ = newCount;
}

bool Relation::PlanRange(const ExprNode* query, std::vector<uint32_t>* candidates) {
    std::vector<const ExprNode*> conj;
    Conjuncts(query, &conj);
    RecordSource* src = data_->Source();
    std::vector<Range> ranges(data_->TagHandles().size());
    std::vector<bool> used(ranges.size(), false);
    for (const ExprNode* c : conj) {
        if (c->kind != NodeKind::Compare || c->op == "<>" || c->op == "==") continue;
        const ExprNode* a = c->args[0].get();
        const ExprNode* b = c->args[1].get();
        std::string op = c->op;
        const ExprNode* field = nullptr;
        const ExprNode* constant = nullptr;
        long leftCount = -1;
        if (a->kind == NodeKind::Field && a->source == src && IsConstantNode(b)) {
            field = a;
            constant = b;
        } else if (b->kind == NodeKind::Field && b->source == src && IsConstantNode(a)) {
            field = b;
            constant = a;
            op = FlipOp(op);
        } else if (a->kind == NodeKind::Left && a->args[0]->kind == NodeKind::Field &&
                   a->args[0]->source == src && IsConstantNode(a->args[1].get()) && IsConstantNode(b) &&
                   op == "=") {
            field = a->args[0].get();
            constant = b;
            Value n;
            EvaluateNode(a->args[1].get(), &n);
            leftCount = n.number < 0 ? 0 : static_cast<long>(n.number);
        } else {
            continue;
        }
        for (size_t ti = 0; ti < ranges.size(); ++ti) {
            Tag* t = data_->TagOf(data_->TagHandles()[ti].get());
            if (!t) continue;
            const ExprNode* r = t->expr->Root();
            if (r->kind != NodeKind::Field || r->fieldIndex != field->fieldIndex) continue;
            Value v;
            EvaluateNode(constant, &v);
            Range& rg = ranges[ti];
            if (t->keyType == KeyType::Text) {
                if (op != "=" || v.type != ValueType::Text) continue;
                std::string prefix = v.text;
                if (leftCount >= 0 && prefix.size() > static_cast<size_t>(leftCount))
                    prefix.resize(static_cast<size_t>(leftCount));
                if (prefix.size() > static_cast<size_t>(t->keyLength)) prefix.resize(static_cast<size_t>(t->keyLength));
                if (prefix.empty()) continue;
                std::string lo = prefix, hi = prefix;
                lo.resize(static_cast<size_t>(t->keyLength), '\0');
                hi.resize(static_cast<size_t>(t->keyLength), '\xFF');
                if (!rg.hasLo || lo > rg.lo) rg.lo = lo;
                if (!rg.hasHi || hi < rg.hi) rg.hi = hi;
                rg.hasLo = rg.hasHi = rg.equality = true;
            } else {
                if (v.type != ValueType::Number) continue;
                std::string k;
                EncodeNumberKey(t->keyType, v.number, &k);
                if (op == "=" || op == ">=" || op == ">") {
                    if (!rg.hasLo || k > rg.lo) rg.lo = k;
                    rg.hasLo = true;
                }
                if (op == "=" || op == "<=" || op == "<") {
                    if (!rg.hasHi || k < rg.hi) rg.hi = k;
                    rg.hasHi = true;
                }
                if (op == "=") rg.equality = true;
            }
            used[ti] = true;
        }
    }
    int bestScore = 0;
    size_t best = 0;
    for (size_t ti = 0; ti < ranges.size(); ++ti) {
        if (!used[ti]) continue;
        const Range& rg = ranges[ti];
        int score = rg.equality ? 3 : (rg.hasLo && rg.hasHi ? 2 : 1);
        if (score > bestScore) {
            bestScore = score;
            best = ti;
        }
    }
    if (!bestScore) return false;
    Tag* t = data_->TagOf(data_->TagHandles()[best].get());
    Index* ix = data_->GetIndex();
    const Range& rg = ranges[best];
    std::string lo = rg.hasLo ? rg.lo : std::string(static_cast<size_t>(t->keyLength), '\0');
    std::string k;
    uint32_t r;
    // A range that covers much of the table is read faster from the table
    // itself, front to back, than record by record through the tag.
    size_t limit = std::max<size_t>(64, data_->RecordCount() / 8);
    bool ok = ix->SeekGE(t, lo, 0, &k, &r);
    while (ok && (!rg.hasHi || k <= rg.hi)) {
        if (candidates->size() >= limit) {
            candidates->clear();
            return false;
        }
        candidates->push_back(r);
        ok = ix->SeekGE(t, k, static_cast<uint64_t>(r) + 1, &k, &r);
    }
    if (ix->Damaged()) {
        candidates->clear();
        return false;
    }
    return true;
}

void Relation::Expand(size_t k) {
    if (k == nodes_.size()) {
        for (size_t i = 0; i < nodes_.size(); ++i) {
            RecordSource* s = nodes_[i]->data_->Source();
            s->record = i == 0 ? masterRecord_ : bufs_[i].data();
            s->recNo = static_cast<long>(current_[i]);
        }
        if (queryExpr_ && !queryExpr_->EvaluateLogical()) return;
        rows_.insert(rows_.end(), current_.begin(), current_.end());
        ++rowCount_;
        Data* master = nodes_[0]->data_;
        Tag* order = master->Selected() ? master->TagOf(master->Selected()) : nullptr;
        if (order) {
            RecordSource* s = master->Source();
            s->record = masterRecord_;
            orderKeys_.emplace_back();
            order->MakeKey(&orderKeys_.back());
        }
        if (sortExpr_) {
            sortValues_.emplace_back();
            sortExpr_->Evaluate(&sortValues_.back());
        }
        return;
    }
    Relation* node = nodes_[k];
    size_t parentIndex = static_cast<size_t>(std::find(nodes_.begin(), nodes_.end(), node->parent_) - nodes_.begin());
    RecordSource* ps = node->parent_->data_->Source();
    ps->record = parentIndex == 0 ? masterRecord_ : bufs_[parentIndex].data();
    ps->recNo = static_cast<long>(current_[parentIndex]);
    Value v;
    node->masterExpr_->Evaluate(&v);
    Data* sd = node->data_;
    Tag* st = sd->TagOf(node->slaveTag_);
    std::vector<uint32_t> matches;
    if (st) {
        std::string key, lo;
        size_t prefix;
        if (st->keyType == KeyType::Text) {
            key = v.type == ValueType::Text ? v.text : std::string();
            if (key.size() > static_cast<size_t>(st->keyLength)) key.resize(static_cast<size_t>(st->keyLength));
            prefix = key.size();
        } else {
            EncodeNumberKey(st->keyType, v.number, &key);
            prefix = key.size();
        }
        lo = key;
        lo.resize(static_cast<size_t>(st->keyLength), '\0');
        Index* ix = sd->GetIndex();
        std::string fk;
        uint32_t fr;
        bool ok = ix->SeekGE(st, lo, 0, &fk, &fr);
        if (node->type_ == relate4approx) {
            if (ok) matches.push_back(fr);
        } else {
            std::vector<uint8_t> probe(sd->RecordLength());
            while (ok && fk.compare(0, prefix, key) == 0) {
                if (sd->ReadRecord(fr, probe.data()) && probe[0] != '*') {
                    matches.push_back(fr);
                    if (node->type_ == relate4exact) break;
                }
                ok = ix->SeekGE(st, fk, static_cast<uint64_t>(fr) + 1, &fk, &fr);
            }
        }
    }
    if (matches.empty()) {
        if (node->type_ == relate4scan) return;  // a master without slave rows gives no row
        matches.push_back(0);
    }
    for (uint32_t m : matches) {
        if (m == 0 || !sd->ReadRecord(m, bufs_[k].data())) {
            std::fill(bufs_[k].begin(), bufs_[k].end(), ' ');
            m = 0;
        }
        current_[k] = m;
        Expand(k + 1);
    }
}

bool Relation::Build() {
    nodes_.clear();
    Preorder(&nodes_);
    rows_.clear();
    rowCount_ = 0;
    pos_ = -1;
    gap_ = false;
    usedTag_ = false;
    orderKeys_.clear();
    sortValues_.clear();
    built_ = false;
    std::vector<RecordSource*> sources;
    for (Relation* n : nodes_) {
        if (!n->data_) {
            Fail(e4relate, kLocRelate, "a table of the relation is closed");
            return false;
        }
        n->data_->FlushRecord();
        n->data_->Refresh();
        n->data_->IndexUsable();
        sources.push_back(n->data_->Source());
    }
    std::string err;
    queryExpr_.reset();
    sortExpr_.reset();
    if (hasQuery_) {
        queryExpr_ = Expression::Parse(query_, sources, &err);
        if (!queryExpr_ || queryExpr_->Type() != ValueType::Logical) {
            Fail(e4expression, kLocQuery, "query " + query_ + ": " + (queryExpr_ ? "not a condition" : err));
            queryExpr_.reset();
            return false;
        }
    }
    if (hasSort_) {
        sortExpr_ = Expression::Parse(sort_, sources, &err);
        if (!sortExpr_) {
            Fail(e4expression, kLocSort, "sort " + sort_ + ": " + err);
            return false;
        }
    }
    bufs_.assign(nodes_.size(), std::vector<uint8_t>());
    for (size_t i = 0; i < nodes_.size(); ++i) bufs_[i].assign(nodes_[i]->data_->RecordLength(), ' ');
    current_.assign(nodes_.size(), 0);
    Data* master = data_;
    std::vector<uint32_t> candidates;
    if (queryExpr_ && PlanRange(queryExpr_->Root(), &candidates)) {
        usedTag_ = true;
        std::sort(candidates.begin(), candidates.end());
        for (uint32_t r : candidates) {
            if (!master->ReadRecord(r, bufs_[0].data()) || bufs_[0][0] == '*') continue;
            masterRecord_ = bufs_[0].data();
            current_[0] = r;
            Expand(1);
        }
    } else {
        std::vector<uint8_t> chunk;
        uint32_t count = master->RecordCount();
        size_t len = master->RecordLength();
        for (uint32_t first = 1; first <= count; first += kScanChunk) {
            uint32_t n = std::min(kScanChunk, count - first + 1);
            chunk.resize(n * len);
            if (!master->ReadRecords(first, n, chunk.data())) {
                Fail(e4read, kLocRelate, master->Path() + ": records cannot be read");
                break;
            }
            for (uint32_t i = 0; i < n; ++i) {
                const uint8_t* rec = &chunk[i * len];
                if (rec[0] == '*') continue;
                masterRecord_ = rec;  // evaluated where it was read
                current_[0] = first + i;
                Expand(1);
            }
        }
    }
    for (Relation* n : nodes_) {
        n->data_->Source()->record = n->data_->Record();
        n->data_->Source()->recNo = n->data_->RecNo();
    }
    // Order: the master's selected tag (equal keys in record order), else
    // record order; then the sort expression, keeping that order for ties.
    size_t w = nodes_.size();
    std::vector<size_t> order(rowCount_);
    std::iota(order.begin(), order.end(), 0);
    Tag* tag = master->Selected() ? master->TagOf(master->Selected()) : nullptr;
    bool descending = tag && tag->def.descending;
    if (tag && orderKeys_.size() == rowCount_) {
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            int c = orderKeys_[a].compare(orderKeys_[b]);
            if (c != 0) return descending ? c > 0 : c < 0;
            return rows_[a * w] < rows_[b * w];
        });
    } else {
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rows_[a * w] < rows_[b * w]; });
    }
    if (sortExpr_ && sortValues_.size() == rowCount_) {
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return CompareValues(sortValues_[a], sortValues_[b]) < 0; });
    }
    std::vector<uint32_t> sorted;
    sorted.reserve(rows_.size());
    for (size_t i : order)
        sorted.insert(sorted.end(), rows_.begin() + static_cast<std::ptrdiff_t>(i * w),
                      rows_.begin() + static_cast<std::ptrdiff_t>((i + 1) * w));
    rows_.swap(sorted);
    orderKeys_.clear();
    sortValues_.clear();
    bufs_.clear();
    built_ = true;
    return true;
}

void Relation::LoadRow(size_t row) {
    size_t w = nodes_.size();
    for (size_t k = 0; k < w; ++k)
        if (nodes_[k]->data_) nodes_[k]->data_->LoadForRelation(rows_[row * w + k]);
}

int Relation::Top() {
    Relation* root = Root();
    if (root != this) return root->Top();
    if (!Build()) return code4errorCode(c4(), r4check) < 0 ? code4errorCode(c4(), r4check) : e4relate;
    if (rowCount_ == 0) {
        pos_ = 0;
        if (data_) data_->LoadForRelation(0);
        return r4eof;
    }
    pos_ = 0;
    LoadRow(0);
    return r4success;
}

int Relation::Bottom() {
    Relation* root = Root();
    if (root != this) return root->Bottom();
    if (!Build()) return code4errorCode(c4(), r4check) < 0 ? code4errorCode(c4(), r4check) : e4relate;
    if (rowCount_ == 0) {
        pos_ = 0;
        if (data_) data_->LoadForRelation(0);
        return r4eof;
    }
    pos_ = static_cast<long>(rowCount_) - 1;
    LoadRow(static_cast<size_t>(pos_));
    return r4success;
}

int Relation::Skip(long n) {
    Relation* root = Root();
    if (root != this) return root->Skip(n);
    if (!built_) {
        if (!Build()) return e4relate;
        pos_ = -1;
    }
    for (Relation* node : nodes_)
        if (!node->data_) return Fail(e4relate, kLocRelate, "a table of the relation is closed");
    long base = pos_;
    if (gap_) base = n > 0 ? pos_ - 1 : pos_;
    gap_ = false;
    long target = base + n;
    if (target < 0) {
        pos_ = -1;
        if (rowCount_ > 0) LoadRow(0);
        return r4bof;
    }
    if (target >= static_cast<long>(rowCount_)) {
        pos_ = static_cast<long>(rowCount_);
        if (data_) data_->LoadForRelation(0);
        return r4eof;
    }
    pos_ = target;
    LoadRow(static_cast<size_t>(pos_));
    return r4success;
}

}  // namespace c4

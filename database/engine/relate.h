// Relations: a master table joined with slave tables through their tags,
// filtered by a query and ordered by the master's tag or a sort expression.
//
// The rows of a query are worked out when the relation is moved to its top
// or bottom and kept as record numbers, so skipping through them never reads
// the index again. A query whose conditions on the master include a range or
// an equality on a field that has a tag reads only that part of the tag;
// otherwise the master is read from beginning to end in large blocks.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "data.h"
#include "expr.h"

namespace c4 {

class Relation {
public:
    Relation(Data* data, Relation* parent);
    ~Relation();

    Relation* Root() { return parent_ ? parent_->Root() : this; }
    Relation* AddSlave(Data* slave, const std::string& masterExpression, TagHandle* slaveTag);
    int SetType(int type);
    int SetQuery(const char* text);
    int SetSort(const char* text);
    int Top();
    int Bottom();
    int Skip(long n);
    bool UsedTag() const { return usedTag_; }
    CODE4* c4() const;
    void CloseFiles();

    // Called by a table that is closed or packed while the relation exists.
    void DetachData(Data* data);
    void OnPack(Data* data, const std::vector<uint32_t>& mapping);

private:
    void Preorder(std::vector<Relation*>* out);
    bool Build();
    bool PlanRange(const ExprNode* query, std::vector<uint32_t>* candidates);
    void Expand(size_t k);
    void LoadRow(size_t row);
    int Fail(int code, long location, const std::string& detail);

    Data* data_;
    Relation* parent_;
    std::vector<std::unique_ptr<Relation>> slaves_;
    std::unique_ptr<Expression> masterExpr_;
    TagHandle* slaveTag_ = nullptr;
    int type_ = relate4exact;

    // root only
    std::string query_, sort_;
    bool hasQuery_ = false, hasSort_ = false;
    std::vector<Relation*> nodes_;
    std::vector<uint32_t> rows_;  // nodes_.size() record numbers per row
    size_t rowCount_ = 0;
    long pos_ = -1;
    bool gap_ = false;
    bool built_ = false;
    bool usedTag_ = false;
    // building
    std::vector<std::vector<uint8_t>> bufs_;
    std::vector<uint32_t> current_;
    const uint8_t* masterRecord_ = nullptr;
    std::unique_ptr<Expression> queryExpr_, sortExpr_;
    std::vector<std::string> orderKeys_;
    std::vector<Value> sortValues_;
};

}  // namespace c4

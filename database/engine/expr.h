// dBASE expressions: parsing once, evaluating against the current records.
//
// An expression reads fields through RecordSource objects (one per table it
// may name); the owner points each source at the record bytes to look at and
// then calls Evaluate. Text comparison follows dBASE's default rule: the left
// text is compared over the length of the right one, so 'ABC' = 'AB' is true.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace c4 {

struct FieldInfo {
    std::string name;  // upper case, as stored
    char type = 'C';
    int length = 0;
    int decimals = 0;
    int offset = 0;    // from the start of the record (byte 0 is the deletion flag)
};

struct RecordSource {
    std::string alias;                       // upper case
    const std::vector<FieldInfo>* fields = nullptr;
    const uint8_t* record = nullptr;         // current record bytes
    long recNo = 0;
};

enum class ValueType { Text, Number, Logical };

struct Value {
    ValueType type = ValueType::Logical;
    std::string text;
    double number = 0;
    bool logical = false;
};

struct ExprNode;

// Evaluates one node of a parsed expression (used for constant parts).
void EvaluateNode(const ExprNode* node, Value* out);
// True when the node reads no field, record number or deletion mark.
bool IsConstantNode(const ExprNode* node);

// Reads a field's value as a number (N text, I and B binary).
double FieldNumber(const FieldInfo& f, const uint8_t* record);
// Uppercases one byte of the Windows Western code page.
uint8_t UpperByte(uint8_t c);

class Expression {
public:
    ~Expression();
    // Parses text; names resolve against sources (the first one is the
    // default table for names without an alias). nullptr and a message on error.
    static std::unique_ptr<Expression> Parse(const std::string& text,
                                             const std::vector<RecordSource*>& sources,
                                             std::string* error);
    ValueType Type() const;
    // Width of a text result (the key length of a text tag).
    int TextLength() const;
    void Evaluate(Value* out) const;
    bool EvaluateLogical() const;
    const ExprNode* Root() const { return root_.get(); }
    const std::string& Text() const { return text_; }

private:
    std::unique_ptr<ExprNode> root_;
    std::string text_;
};

// Shapes of an expression that a tag can answer; used by the query planner.
enum class NodeKind {
    Field, TextLit, NumLit, LogLit, Concat, Arith, Compare, Contains, And, Or, Not,
    Left, Right, Upper, Lower, Trim, LTrim, AllTrim, Substr, Str, Val, Deleted, RecNo
};

struct ExprNode {
    NodeKind kind;
    ValueType type = ValueType::Logical;
    int length = 0;                  // text width
    std::vector<std::unique_ptr<ExprNode>> args;
    // Field
    RecordSource* source = nullptr;
    int fieldIndex = -1;
    // literals
    std::string text;
    double number = 0;
    bool logical = false;
    // operators: "+", "-", "*", "/", "=", "==", "<>", "<", ">", "<=", ">="
    std::string op;
    // reused by each evaluation, so that a scan does not allocate per row
    mutable Value scratch[2];
};

}  // namespace c4

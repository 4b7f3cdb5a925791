// dBASE expression parser and evaluator.
#include "expr.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace c4 {

namespace {

// Literals and intermediate texts never grow past this: a runaway
// concatenation in a damaged tag expression must not eat memory.
constexpr int kMaxTextLength = 65500;
constexpr int kMaxDepth = 64;

bool IsIdentStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

std::string Upper(const std::string& s) {
    std::string r = s;
    for (char& c : r) c = static_cast<char>(UpperByte(static_cast<uint8_t>(c)));
    return r;
}

uint8_t LowerByte(uint8_t c) {
    if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c + 32);
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<uint8_t>(c + 32);
    if (c == 0x8A || c == 0x8C || c == 0x8E) return static_cast<uint8_t>(c + 0x10);
    if (c == 0x9F) return 0xFF;
    return c;
}

const uint8_t* UpperTable() {
    static uint8_t table[256];
    static bool ready = false;
    if (!ready) {
        for (int i = 0; i < 256; ++i) table[i] = UpperByte(static_cast<uint8_t>(i));
        ready = true;
    }
    return table;
}

const uint8_t* LowerTable() {
    static uint8_t table[256];
    static bool ready = false;
    if (!ready) {
        for (int i = 0; i < 256; ++i) table[i] = LowerByte(static_cast<uint8_t>(i));
        ready = true;
    }
    return table;
}

// Replaces every part that reads no field by its value, once.
void FoldConstants(std::unique_ptr<ExprNode>& n);

enum class Tok { End, Ident, Alias, Text, Number, Op, LParen, RParen, Comma, Error };

struct Token {
    Tok kind = Tok::End;
    std::string text;  // identifier (upper case), literal, operator
    double number = 0;
};

class Parser {
public:
    Parser(const std::string& text, const std::vector<RecordSource*>& sources)
        : s_(text), sources_(sources) {}

    std::unique_ptr<ExprNode> ParseAll(std::string* error) {
        Next();
        std::unique_ptr<ExprNode> root = ParseOr();
        if (root && tok_.kind != Tok::End) Fail("unexpected text after the expression");
        if (!error_.empty()) {
            *error = error_;
            return nullptr;
        }
        return root;
    }

private:
    const std::string& s_;
    const std::vector<RecordSource*>& sources_;
    size_t pos_ = 0;
    Token tok_;
    std::string error_;
    int depth_ = 0;

    std::unique_ptr<ExprNode> Fail(const std::string& message) {
        if (error_.empty()) {
            char where[32];
            std::snprintf(where, sizeof(where), " (at %u)", static_cast<unsigned>(pos_));
            error_ = message + where;
        }
        return nullptr;
    }

    void Next() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
        tok_ = Token();
        if (pos_ >= s_.size()) return;
        char c = s_[pos_];
        if (IsIdentStart(c)) {
            size_t b = pos_;
            while (pos_ < s_.size() && IsIdentChar(s_[pos_])) ++pos_;
            tok_.text = Upper(s_.substr(b, pos_ - b));
            if (s_.compare(pos_, 2, "->") == 0) {
                pos_ += 2;
                tok_.kind = Tok::Alias;
            } else {
                tok_.kind = Tok::Ident;
            }
            return;
        }
        if ((c >= '0' && c <= '9') || (c == '.' && pos_ + 1 < s_.size() && s_[pos_ + 1] >= '0' &&
                                       s_[pos_ + 1] <= '9')) {
            size_t b = pos_;
            while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
            if (pos_ < s_.size() && s_[pos_] == '.' &&
                !(pos_ + 1 < s_.size() && IsIdentStart(s_[pos_ + 1]))) {
                ++pos_;
                while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
            }
            std::string digits = s_.substr(b, pos_ - b);
            tok_.kind = Tok::Number;
            tok_.number = std::strtod(digits.c_str(), nullptr);
            return;
        }
        if (c == '\'' || c == '"' || c == '[') {
            char close = c == '[' ? ']' : c;
            size_t e = s_.find(close, pos_ + 1);
            if (e == std::string::npos) {
                tok_.kind = Tok::Error;
                tok_.text = "a text literal is not closed";
                return;
            }
            tok_.kind = Tok::Text;
            tok_.text = s_.substr(pos_ + 1, e - pos_ - 1);
            pos_ = e + 1;
            return;
        }
        if (c == '.') {
            size_t e = s_.find('.', pos_ + 1);
            if (e != std::string::npos && e - pos_ <= 4) {
                std::string word = Upper(s_.substr(pos_, e - pos_ + 1));
                if (word == ".AND." || word == ".OR." || word == ".NOT." || word == ".T." ||
                    word == ".F." || word == ".Y." || word == ".N.") {
                    tok_.kind = Tok::Op;
                    tok_.text = word;
                    pos_ = e + 1;
                    return;
                }
            }
            tok_.kind = Tok::Error;
            tok_.text = "unknown operator";
            return;
        }
        static const char* const kOps[] = {"==", "<>", "!=", "<=", ">=", "=", "<", ">", "#",
                                           "+",  "-",  "*",  "/",  "$",  "!"};
        for (const char* op : kOps) {
            size_t n = std::strlen(op);
            if (s_.compare(pos_, n, op) == 0) {
                pos_ += n;
                tok_.kind = Tok::Op;
                tok_.text = op;
                if (tok_.text == "!=" || tok_.text == "#") tok_.text = "<>";
                if (tok_.text == "!") tok_.text = ".NOT.";
                return;
            }
        }
        if (c == '(') { ++pos_; tok_.kind = Tok::LParen; return; }
        if (c == ')') { ++pos_; tok_.kind = Tok::RParen; return; }
        if (c == ',') { ++pos_; tok_.kind = Tok::Comma; return; }
        tok_.kind = Tok::Error;
        tok_.text = "unexpected character";
    }

    bool IsOp(const char* op) const { return tok_.kind == Tok::Op && tok_.text == op; }

    static std::unique_ptr<ExprNode> Make(NodeKind k, ValueType t) {
        std::unique_ptr<ExprNode> n(new ExprNode());
        n->kind = k;
        n->type = t;
        return n;
    }

    std::unique_ptr<ExprNode> Binary(NodeKind k, ValueType t, std::unique_ptr<ExprNode> a,
                                     std::unique_ptr<ExprNode> b, const std::string& op) {
        std::unique_ptr<ExprNode> n = Make(k, t);
        n->op = op;
        n->args.push_back(std::move(a));
        n->args.push_back(std::move(b));
        return n;
    }

    std::unique_ptr<ExprNode> ParseOr() {
        if (++depth_ > kMaxDepth) return Fail("expression nested too deeply");
        std::unique_ptr<ExprNode> left = ParseAnd();
        while (left && IsOp(".OR.")) {
            Next();
            std::unique_ptr<ExprNode> right = ParseAnd();
            if (!right) return nullptr;
            if (left->type != ValueType::Logical || right->type != ValueType::Logical)
                return Fail(".OR. needs logical operands");
            left = Binary(NodeKind::Or, ValueType::Logical, std::move(left), std::move(right), "");
        }
        --depth_;
        return left;
    }

    std::unique_ptr<ExprNode> ParseAnd() {
        std::unique_ptr<ExprNode> left = ParseNot();
        while (left && IsOp(".AND.")) {
            Next();
            std::unique_ptr<ExprNode> right = ParseNot();
            if (!right) return nullptr;
            if (left->type != ValueType::Logical || right->type != ValueType::Logical)
                return Fail(".AND. needs logical operands");
            left = Binary(NodeKind::And, ValueType::Logical, std::move(left), std::move(right), "");
        }
        return left;
    }

    std::unique_ptr<ExprNode> ParseNot() {
        if (IsOp(".NOT.")) {
            Next();
            if (++depth_ > kMaxDepth) return Fail("expression nested too deeply");
            std::unique_ptr<ExprNode> a = ParseNot();
            --depth_;
            if (!a) return nullptr;
            if (a->type != ValueType::Logical) return Fail(".NOT. needs a logical operand");
            std::unique_ptr<ExprNode> n = Make(NodeKind::Not, ValueType::Logical);
            n->args.push_back(std::move(a));
            return n;
        }
        return ParseCompare();
    }

    std::unique_ptr<ExprNode> ParseCompare() {
        std::unique_ptr<ExprNode> left = ParseSum();
        if (!left) return nullptr;
        static const char* const kCmp[] = {"=", "==", "<>", "<", ">", "<=", ">=", "$"};
        for (const char* op : kCmp) {
            if (!IsOp(op)) continue;
            std::string o = tok_.text;
            Next();
            std::unique_ptr<ExprNode> right = ParseSum();
            if (!right) return nullptr;
            if (left->type != right->type) return Fail("comparison of different types");
            if (o == "$") {
                if (left->type != ValueType::Text) return Fail("$ needs texts");
                return Binary(NodeKind::Contains, ValueType::Logical, std::move(left),
                              std::move(right), o);
            }
            if (left->type == ValueType::Logical && o != "=" && o != "<>" && o != "==")
                return Fail("logical values are only compared for equality");
            return Binary(NodeKind::Compare, ValueType::Logical, std::move(left), std::move(right),
                          o);
        }
        return left;
    }

    std::unique_ptr<ExprNode> ParseSum() {
        std::unique_ptr<ExprNode> left = ParseProduct();
        while (left && (IsOp("+") || IsOp("-"))) {
            std::string o = tok_.text;
            Next();
            std::unique_ptr<ExprNode> right = ParseProduct();
            if (!right) return nullptr;
            if (left->type != right->type || left->type == ValueType::Logical)
                return Fail("+ and - need two texts or two numbers");
            if (left->type == ValueType::Text) {
                int len = left->length + right->length;
                if (len > kMaxTextLength) return Fail("text too long");
                left = Binary(NodeKind::Concat, ValueType::Text, std::move(left), std::move(right), o);
                left->length = len;
            } else {
                left = Binary(NodeKind::Arith, ValueType::Number, std::move(left), std::move(right), o);
            }
        }
        return left;
    }

    std::unique_ptr<ExprNode> ParseProduct() {
        std::unique_ptr<ExprNode> left = ParseUnary();
        while (left && (IsOp("*") || IsOp("/"))) {
            std::string o = tok_.text;
            Next();
            std::unique_ptr<ExprNode> right = ParseUnary();
            if (!right) return nullptr;
            if (left->type != ValueType::Number || right->type != ValueType::Number)
                return Fail("* and / need numbers");
            left = Binary(NodeKind::Arith, ValueType::Number, std::move(left), std::move(right), o);
        }
        return left;
    }

    std::unique_ptr<ExprNode> ParseUnary() {
        if (IsOp("-") || IsOp("+")) {
            bool negate = IsOp("-");
            Next();
            if (++depth_ > kMaxDepth) return Fail("expression nested too deeply");
            std::unique_ptr<ExprNode> a = ParseUnary();
            --depth_;
            if (!a) return nullptr;
            if (a->type != ValueType::Number) return Fail("a sign needs a number");
            if (!negate) return a;
            std::unique_ptr<ExprNode> zero = Make(NodeKind::NumLit, ValueType::Number);
            return Binary(NodeKind::Arith, ValueType::Number, std::move(zero), std::move(a), "-");
        }
        return ParsePrimary();
    }

    std::unique_ptr<ExprNode> ResolveField(const std::string& alias, const std::string& name) {
        for (RecordSource* src : sources_) {
            if (!alias.empty() && src->alias != alias) continue;
            if (!src->fields) continue;
            for (size_t i = 0; i < src->fields->size(); ++i) {
                const FieldInfo& f = (*src->fields)[i];
                if (f.name != name) continue;
                std::unique_ptr<ExprNode> n = Make(NodeKind::Field, ValueType::Text);
                n->source = src;
                n->fieldIndex = static_cast<int>(i);
                if (f.type == 'N' || f.type == 'F' || f.type == 'I' || f.type == 'B' ||
                    f.type == 'Y') {
                    n->type = ValueType::Number;
                } else if (f.type == 'L') {
                    n->type = ValueType::Logical;
                } else {
                    n->length = f.length;
                }
                return n;
            }
            if (!alias.empty()) break;
            if (alias.empty()) break;  // names without an alias belong to the default table
        }
        if (!alias.empty()) {
            bool known = false;
            for (RecordSource* src : sources_) known = known || src->alias == alias;
            if (!known) return Fail("unknown alias " + alias);
        }
        return Fail("unknown field " + (alias.empty() ? name : alias + "->" + name));
    }

    std::unique_ptr<ExprNode> ParseArgs(std::vector<std::unique_ptr<ExprNode>>* args) {
        Next();  // the '('
        if (tok_.kind == Tok::RParen) {
            Next();
            return Make(NodeKind::LogLit, ValueType::Logical);
        }
        for (;;) {
            std::unique_ptr<ExprNode> a = ParseOr();
            if (!a) return nullptr;
            args->push_back(std::move(a));
            if (tok_.kind == Tok::Comma) {
                Next();
                continue;
            }
            if (tok_.kind != Tok::RParen) return Fail("expected )");
            Next();
            return Make(NodeKind::LogLit, ValueType::Logical);
        }
    }

    std::unique_ptr<ExprNode> ParseFunction(const std::string& name) {
        std::vector<std::unique_ptr<ExprNode>> args;
        if (!ParseArgs(&args)) return nullptr;
        auto want = [&](size_t lo, size_t hi) { return args.size() >= lo && args.size() <= hi; };
        auto isText = [&](size_t i) { return args[i]->type == ValueType::Text; };
        auto isNum = [&](size_t i) { return args[i]->type == ValueType::Number; };
        auto constNum = [&](size_t i, double* v) {
            if (args[i]->kind != NodeKind::NumLit) return false;
            *v = args[i]->number;
            return true;
        };
        std::unique_ptr<ExprNode> n;
        if (name == "LEFT" || name == "RIGHT") {
            if (!want(2, 2) || !isText(0) || !isNum(1)) return Fail(name + " needs a text and a number");
            n = Make(name == "LEFT" ? NodeKind::Left : NodeKind::Right, ValueType::Text);
            double c;
            n->length = args[0]->length;
            if (constNum(1, &c)) n->length = c <= 0 ? 0 : (c < n->length ? static_cast<int>(c) : n->length);
        } else if (name == "UPPER" || name == "LOWER" || name == "TRIM" || name == "RTRIM" ||
                   name == "LTRIM" || name == "ALLTRIM") {
            if (!want(1, 1) || !isText(0)) return Fail(name + " needs a text");
            NodeKind k = name == "UPPER" ? NodeKind::Upper
                         : name == "LOWER" ? NodeKind::Lower
                         : name == "LTRIM" ? NodeKind::LTrim
                         : name == "ALLTRIM" ? NodeKind::AllTrim : NodeKind::Trim;
            n = Make(k, ValueType::Text);
            n->length = args[0]->length;
        } else if (name == "SUBSTR") {
            if (!want(2, 3) || !isText(0) || !isNum(1) || (args.size() == 3 && !isNum(2)))
                return Fail("SUBSTR needs a text and numbers");
            n = Make(NodeKind::Substr, ValueType::Text);
            n->length = args[0]->length;
            double c;
            if (args.size() == 3 && constNum(2, &c))
                n->length = c <= 0 ? 0 : (c < n->length ? static_cast<int>(c) : n->length);
        } else if (name == "STR") {
            if (!want(1, 3) || !isNum(0) || (args.size() > 1 && !isNum(1)) ||
                (args.size() > 2 && !isNum(2)))
                return Fail("STR needs numbers");
            n = Make(NodeKind::Str, ValueType::Text);
            double c = 10;
            if (args.size() > 1 && !constNum(1, &c)) return Fail("STR needs a constant width");
            if (c < 1 || c > 255) return Fail("STR width out of range");
            n->length = static_cast<int>(c);
        } else if (name == "VAL") {
            if (!want(1, 1) || !isText(0)) return Fail("VAL needs a text");
            n = Make(NodeKind::Val, ValueType::Number);
        } else if (name == "DELETED" || name == "RECNO") {
            if (!args.empty()) return Fail(name + " takes no arguments");
            n = Make(name == "DELETED" ? NodeKind::Deleted : NodeKind::RecNo,
                     name == "DELETED" ? ValueType::Logical : ValueType::Number);
            n->source = sources_.empty() ? nullptr : sources_[0];
            if (!n->source) return Fail(name + " needs a table");
        } else {
            return Fail("unknown function " + name);
        }
        n->args = std::move(args);
        return n;
    }

    std::unique_ptr<ExprNode> ParsePrimary() {
        switch (tok_.kind) {
        case Tok::Text: {
            if (tok_.text.size() > static_cast<size_t>(kMaxTextLength)) return Fail("text too long");
            std::unique_ptr<ExprNode> n = Make(NodeKind::TextLit, ValueType::Text);
            n->text = tok_.text;
            n->length = static_cast<int>(n->text.size());
            Next();
            return n;
        }
        case Tok::Number: {
            std::unique_ptr<ExprNode> n = Make(NodeKind::NumLit, ValueType::Number);
            n->number = tok_.number;
            Next();
            return n;
        }
        case Tok::LParen: {
            Next();
            std::unique_ptr<ExprNode> n = ParseOr();
            if (!n) return nullptr;
            if (tok_.kind != Tok::RParen) return Fail("expected )");
            Next();
            return n;
        }
        case Tok::Alias: {
            std::string alias = tok_.text;
            Next();
            if (tok_.kind != Tok::Ident) return Fail("expected a field name after ->");
            std::string name = tok_.text;
            Next();
            return ResolveField(alias, name);
        }
        case Tok::Ident: {
            std::string name = tok_.text;
            Next();
            if (tok_.kind == Tok::LParen) {
                if (++depth_ > kMaxDepth) return Fail("expression nested too deeply");
                std::unique_ptr<ExprNode> n = ParseFunction(name);
                --depth_;
                return n;
            }
            return ResolveField("", name);
        }
        case Tok::Op:
            if (tok_.text == ".T." || tok_.text == ".F." || tok_.text == ".Y." || tok_.text == ".N.") {
                std::unique_ptr<ExprNode> n = Make(NodeKind::LogLit, ValueType::Logical);
                n->logical = tok_.text == ".T." || tok_.text == ".Y.";
                Next();
                return n;
            }
            return Fail("unexpected operator " + tok_.text);
        case Tok::Error:
            return Fail(tok_.text);
        case Tok::End:
            return Fail("the expression ends too early");
        default:
            return Fail("unexpected " + std::string(tok_.kind == Tok::Comma ? "," : ")"));
        }
    }
};

// Compares two texts; the shorter one counts as padded with blanks.
int CompareTexts(const char* a, size_t an, const char* b, size_t bn) {
    size_t n = an < bn ? an : bn;
    int c = n ? std::memcmp(a, b, n) : 0;
    if (c != 0) return c < 0 ? -1 : 1;
    const char* longer = an > bn ? a : b;
    size_t ln = an > bn ? an : bn;
    for (size_t i = n; i < ln; ++i) {
        unsigned char ch = static_cast<unsigned char>(longer[i]);
        if (ch != ' ') {
            int r = ch > ' ' ? 1 : -1;
            return longer == a ? r : -r;
        }
    }
    return 0;
}

void Eval(const ExprNode* n, Value* out);

double EvalNumber(const ExprNode* n) {
    if (n->kind == NodeKind::NumLit) return n->number;
    Value& v = n->scratch[1];
    Eval(n, &v);
    return v.number;
}

void TrimRight(std::string* s) {
    size_t e = s->size();
    while (e > 0 && ((*s)[e - 1] == ' ' || (*s)[e - 1] == '\0')) --e;
    s->resize(e);
}

void TrimLeft(std::string* s) {
    size_t b = 0;
    while (b < s->size() && (*s)[b] == ' ') ++b;
    s->erase(0, b);
}

void Eval(const ExprNode* n, Value* out) {
    out->type = n->type;
    switch (n->kind) {
    case NodeKind::Field: {
        const FieldInfo& f = (*n->source->fields)[static_cast<size_t>(n->fieldIndex)];
        const uint8_t* rec = n->source->record;
        if (n->type == ValueType::Number) {
            out->number = rec ? FieldNumber(f, rec) : 0;
        } else if (n->type == ValueType::Logical) {
            char c = rec ? static_cast<char>(rec[f.offset]) : 'F';
            out->logical = c == 'T' || c == 't' || c == 'Y' || c == 'y';
        } else if (rec) {
            out->text.assign(reinterpret_cast<const char*>(rec + f.offset), static_cast<size_t>(f.length));
        } else {
            out->text.assign(static_cast<size_t>(f.length), ' ');
        }
        return;
    }
    case NodeKind::TextLit: out->text = n->text; return;
    case NodeKind::NumLit: out->number = n->number; return;
    case NodeKind::LogLit: out->logical = n->logical; return;
    case NodeKind::Concat: {
        Value& b = n->scratch[0];
        Eval(n->args[0].get(), out);
        Eval(n->args[1].get(), &b);
        if (n->op == "-") {
            // dBASE's text minus: trailing blanks of the left move to the end
            size_t keep = out->text.size();
            while (keep > 0 && out->text[keep - 1] == ' ') --keep;
            size_t blanks = out->text.size() - keep;
            out->text.resize(keep);
            out->text += b.text;
            out->text.append(blanks, ' ');
        } else {
            out->text += b.text;
        }
        out->type = ValueType::Text;
        return;
    }
    case NodeKind::Arith: {
        double a = EvalNumber(n->args[0].get());
        double b = EvalNumber(n->args[1].get());
        char op = n->op[0];
        out->number = op == '+' ? a + b : op == '-' ? a - b : op == '*' ? a * b : (b != 0 ? a / b : 0);
        return;
    }
    case NodeKind::Compare: {
        Value& a = n->scratch[0];
        Value& b = n->scratch[1];
        Eval(n->args[0].get(), &a);
        Eval(n->args[1].get(), &b);
        int c = 0;
        if (a.type == ValueType::Text) {
            if (n->op == "==") {
                c = CompareTexts(a.text.data(), a.text.size(), b.text.data(), b.text.size());
                if (c == 0 && a.text.size() != b.text.size()) c = a.text.size() < b.text.size() ? -1 : 1;
            } else {
                // the left text over the length of the right one
                size_t an = b.text.size() <= a.text.size() ? b.text.size() : a.text.size();
                c = CompareTexts(a.text.data(), an, b.text.data(), b.text.size());
            }
        } else if (a.type == ValueType::Number) {
            c = a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
        } else {
            c = a.logical == b.logical ? 0 : 1;
        }
        const std::string& op = n->op;
        out->logical = op == "=" || op == "==" ? c == 0
                       : op == "<>"            ? c != 0
                       : op == "<"             ? c < 0
                       : op == ">"             ? c > 0
                       : op == "<="            ? c <= 0
                                               : c >= 0;
        return;
    }
    case NodeKind::Contains: {
        Value& a = n->scratch[0];
        Value& b = n->scratch[1];
        const ExprNode* hay = n->args[1].get();
        if (hay->kind == NodeKind::Upper && hay->args[0]->kind == NodeKind::Field &&
            hay->args[0]->source->record) {
            // text $ UPPER(field): search the record bytes, uppercasing on the fly
            Eval(n->args[0].get(), &a);
            const ExprNode* f = hay->args[0].get();
            const FieldInfo& fi = (*f->source->fields)[static_cast<size_t>(f->fieldIndex)];
            const uint8_t* h = f->source->record + fi.offset;
            size_t hn = static_cast<size_t>(fi.length), nn = a.text.size();
            const uint8_t* needle = reinterpret_cast<const uint8_t*>(a.text.data());
            const uint8_t* map = UpperTable();
            out->logical = false;
            out->type = ValueType::Logical;
            if (nn == 0 || nn > hn) return;
            for (size_t i = 0; i + nn <= hn; ++i) {
                if (map[h[i]] != needle[0]) continue;
                size_t j = 1;
                while (j < nn && map[h[i + j]] == needle[j]) ++j;
                if (j == nn) {
                    out->logical = true;
                    return;
                }
            }
            return;
        }
        Eval(n->args[0].get(), &a);
        Eval(n->args[1].get(), &b);
        out->logical = !a.text.empty() && b.text.find(a.text) != std::string::npos;
        return;
    }
    case NodeKind::And: {
        Eval(n->args[0].get(), out);
        if (out->logical) Eval(n->args[1].get(), out);
        out->type = ValueType::Logical;
        return;
    }
    case NodeKind::Or: {
        Eval(n->args[0].get(), out);
        if (!out->logical) Eval(n->args[1].get(), out);
        out->type = ValueType::Logical;
        return;
    }
    case NodeKind::Not: {
        Eval(n->args[0].get(), out);
        out->logical = !out->logical;
        out->type = ValueType::Logical;
        return;
    }
    case NodeKind::Left:
    case NodeKind::Right: {
        Eval(n->args[0].get(), out);
        double c = EvalNumber(n->args[1].get());
        size_t k = c <= 0 ? 0 : (c >= static_cast<double>(out->text.size()) ? out->text.size()
                                                                          : static_cast<size_t>(c));
        if (n->kind == NodeKind::Left) out->text.resize(k);
        else out->text.erase(0, out->text.size() - k);
        out->type = ValueType::Text;
        return;
    }
    case NodeKind::Upper:
    case NodeKind::Lower: {
        Eval(n->args[0].get(), out);
        const uint8_t* map = n->kind == NodeKind::Upper ? UpperTable() : LowerTable();
        for (char& ch : out->text) ch = static_cast<char>(map[static_cast<uint8_t>(ch)]);
        out->type = ValueType::Text;
        return;
    }
    case NodeKind::Trim:
    case NodeKind::LTrim:
    case NodeKind::AllTrim: {
        Eval(n->args[0].get(), out);
        if (n->kind != NodeKind::LTrim) TrimRight(&out->text);
        if (n->kind != NodeKind::Trim) TrimLeft(&out->text);
        out->type = ValueType::Text;
        return;
    }
    case NodeKind::Substr: {
        Eval(n->args[0].get(), out);
        double start = EvalNumber(n->args[1].get());
        size_t b = start <= 1 ? 0 : static_cast<size_t>(start - 1);
        if (b > out->text.size()) b = out->text.size();
        size_t len = out->text.size() - b;
        if (n->args.size() == 3) {
            double c = EvalNumber(n->args[2].get());
            size_t want = c <= 0 ? 0 : static_cast<size_t>(c);
            if (want < len) len = want;
        }
        out->text = out->text.substr(b, len);
        out->type = ValueType::Text;
        return;
    }
    case NodeKind::Str: {
        double v = EvalNumber(n->args[0].get());
        int dec = n->args.size() > 2 ? static_cast<int>(EvalNumber(n->args[2].get())) : 0;
        if (dec < 0) dec = 0;
        if (dec > 15) dec = 15;
        char buf[400];
        std::snprintf(buf, sizeof(buf), "%*.*f", n->length, dec, v);
        out->text = buf;
        if (static_cast<int>(out->text.size()) > n->length) out->text.assign(static_cast<size_t>(n->length), '*');
        out->type = ValueType::Text;
        return;
    }
    case NodeKind::Val: {
        Value& t = n->scratch[0];
        Eval(n->args[0].get(), &t);
        out->number = std::strtod(t.text.c_str(), nullptr);
        out->type = ValueType::Number;
        return;
    }
    case NodeKind::Deleted:
        out->logical = n->source->record && n->source->record[0] == '*';
        return;
    case NodeKind::RecNo:
        out->number = static_cast<double>(n->source->recNo);
        return;
    }
}

void FoldConstants(std::unique_ptr<ExprNode>& n) {
    if (n->kind == NodeKind::TextLit || n->kind == NodeKind::NumLit || n->kind == NodeKind::LogLit) return;
    if (IsConstantNode(n.get())) {
        Value v;
        Eval(n.get(), &v);
        std::unique_ptr<ExprNode> lit(new ExprNode());
        lit->type = n->type;
        lit->length = n->length;
        if (v.type == ValueType::Text) {
            lit->kind = NodeKind::TextLit;
            lit->text = v.text;
            lit->length = static_cast<int>(v.text.size());
        } else if (v.type == ValueType::Number) {
            lit->kind = NodeKind::NumLit;
            lit->number = v.number;
        } else {
            lit->kind = NodeKind::LogLit;
            lit->logical = v.logical;
        }
        n = std::move(lit);
        return;
    }
    for (auto& a : n->args) FoldConstants(a);
}

}  // namespace

void EvaluateNode(const ExprNode* node, Value* out) { Eval(node, out); }

bool IsConstantNode(const ExprNode* node) {
    if (node->kind == NodeKind::Field || node->kind == NodeKind::Deleted || node->kind == NodeKind::RecNo)
        return false;
    for (const auto& a : node->args)
        if (!IsConstantNode(a.get())) return false;
    return true;
}

uint8_t UpperByte(uint8_t c) {
    if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<uint8_t>(c - 32);
    if (c == 0x9A || c == 0x9C || c == 0x9E) return static_cast<uint8_t>(c - 0x10);
    if (c == 0xFF) return 0x9F;
    return c;
}

double FieldNumber(const FieldInfo& f, const uint8_t* record) {
    const uint8_t* p = record + f.offset;
    if (f.type == 'I' && f.length >= 4) {
        uint32_t u = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                     (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
        return static_cast<double>(static_cast<int32_t>(u));
    }
    if (f.type == 'B' && f.length >= 8) {
        double d;
        std::memcpy(&d, p, 8);
        return std::isfinite(d) ? d : 0;
    }
    // N and F fields: decimal text, blanks around it; whole numbers (times,
    // indexes) are read without the C library
    {
        int i = 0, n = f.length;
        while (i < n && p[i] == ' ') ++i;
        bool negative = i < n && p[i] == '-';
        if (negative) ++i;
        int digits = 0;
        double v = 0;
        while (i < n && p[i] >= '0' && p[i] <= '9' && digits < 15) {
            v = v * 10 + (p[i] - '0');
            ++i;
            ++digits;
        }
        int j = i;
        while (j < n && (p[j] == ' ' || p[j] == 0)) ++j;
        if (j == n && (digits > 0 || i == n)) return negative ? -v : v;
    }
    char buf[64];
    int n = f.length < 63 ? f.length : 63;
    int k = 0;
    for (int i = 0; i < n; ++i) {
        char c = static_cast<char>(p[i]);
        if (c == ' ' || c == '\0') continue;
        if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E')
            buf[k++] = c;
        else
            return 0;  // '*' overflow marks and garbage read as 0
    }
    buf[k] = 0;
    return k ? std::strtod(buf, nullptr) : 0;
}

Expression::~Expression() = default;

std::unique_ptr<Expression> Expression::Parse(const std::string& text,
                                              const std::vector<RecordSource*>& sources,
                                              std::string* error) {
    Parser p(text, sources);
    std::string err;
    std::unique_ptr<ExprNode> root = p.ParseAll(&err);
    if (!root) {
        if (error) *error = err.empty() ? "invalid expression" : err;
        return nullptr;
    }
    FoldConstants(root);
    std::unique_ptr<Expression> e(new Expression());
    e->root_ = std::move(root);
    e->text_ = text;
    return e;
}

ValueType Expression::Type() const { return root_->type; }
int Expression::TextLength() const { return root_->length; }
void Expression::Evaluate(Value* out) const { Eval(root_.get(), out); }
bool Expression::EvaluateLogical() const {
    Value v;
    Eval(root_.get(), &v);
    return v.type == ValueType::Logical && v.logical;
}

}  // namespace c4

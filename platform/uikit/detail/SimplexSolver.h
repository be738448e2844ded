#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace detail {

// An incremental simplex solver for linear equalities and inequalities with strengths, in
// the manner of Cassowary: required constraints must hold; each optional one adds its
// weighted error to the objective that is minimised. Constraints are added one at a time;
// each addition keeps the tableau optimal.
//
// Numbers are plain doubles with a small tolerance; a problem that stays within a few
// thousand points and weights below about 1e10 solves to well within a thousandth.
class SimplexSolver {
public:
    enum class Relation { LessOrEqual, Equal, GreaterOrEqual };
    static constexpr double kRequired = -1;  // strength of a constraint that must hold

    // A new variable (starts at 0).
    size_t addVariable();
    // terms . variables + constant (relation) 0, with strength kRequired or a positive
    // weight. False (and nothing added) when a required constraint cannot hold together
    // with those already added.
    bool addConstraint(const std::vector<std::pair<size_t, double>>& terms, double constant,
                       Relation relation, double strength);
    double value(size_t variable) const;

private:
    enum class Kind { External, Slack, Error, Dummy };
    struct Symbol {
        Kind kind;
    };
    // A row: constant + sum of coefficient x symbol, kept sorted by symbol.
    struct Row {
        double constant = 0;
        std::vector<std::pair<size_t, double>> cells;

        double coefficient(size_t symbol) const;
        void add(size_t symbol, double coefficient);
        void add(const Row& other, double coefficient);
        void remove(size_t symbol);
        void reverseSign();
        // Makes symbol the row's subject: symbol = ...
        void solveFor(size_t symbol);
        void solveFor(size_t lhs, size_t rhs);
        void substitute(size_t symbol, const Row& row);
    };

    size_t newSymbol(Kind kind);
    bool isPivotable(size_t symbol) const;
    Row* rowFor(size_t symbol);
    const Row* rowFor(size_t symbol) const;
    void eraseRow(size_t symbol);
    size_t chooseSubject(const Row& row, size_t marker, size_t other) const;
    bool allDummies(const Row& row) const;
    bool addWithArtificialVariable(const Row& row);
    void substitute(size_t symbol, const Row& row);
    bool optimize(Row& objective);

    static constexpr size_t kNone = static_cast<size_t>(-1);
    std::vector<Symbol> symbols_;
    std::vector<size_t> variableSymbols_;       // variable -> its external symbol
    std::vector<std::pair<size_t, Row>> rows_;  // basic symbol -> row
    Row objective_;
    Row* artificial_ = nullptr;
};

}  // namespace detail

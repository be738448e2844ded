/*
 * Solves linear constraints of different strengths with an incremental simplex method. Each row in
 * rows_ gives one basic symbol as a constant plus multiples of symbols that are not basic, and
 * those count as zero, so a row's constant is its symbol's value. addConstraint() rewrites a new
 * constraint in those terms, chooses a symbol to solve it for and substitutes the result
 * everywhere. optimize() then pivots until objective_, the weighted sum of the errors, can fall no
 * further. Variables must be added before the constraints that name them.
 */
#include "platform/uikit/detail/SimplexSolver.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace detail {

namespace {
// Sums within this distance of zero count as cancelled, so rounding residue does not stay behind
// as a cell that could be picked for a pivot.
constexpr double kSolverEpsilon = 1e-8;
bool nearZero(double v) { return std::fabs(v) < kSolverEpsilon; }
}  // namespace

// --- Row

double SimplexSolver::Row::coefficient(size_t symbol) const {
    // Cells are kept sorted by symbol, which the binary search relies on; a symbol without a cell
    // has coefficient 0.
    auto it = std::lower_bound(cells.begin(), cells.end(), symbol,
                               [](const auto& c, size_t s) { return c.first < s; });
    return it != cells.end() && it->first == symbol ? it->second : 0;
}

void SimplexSolver::Row::add(size_t symbol, double coefficient) {
    auto it = std::lower_bound(cells.begin(), cells.end(), symbol,
                               [](const auto& c, size_t s) { return c.first < s; });
    if (it != cells.end() && it->first == symbol) {
        it->second += coefficient;
        if (nearZero(it->second)) cells.erase(it);
    } else if (!nearZero(coefficient)) {
        cells.insert(it, {symbol, coefficient});
    }
}

void SimplexSolver::Row::add(const Row& other, double coefficient) {
    constant += other.constant * coefficient;
    for (const auto& [s, c] : other.cells) add(s, c * coefficient);
}

void SimplexSolver::Row::remove(size_t symbol) {
    auto it = std::lower_bound(cells.begin(), cells.end(), symbol,
                               [](const auto& c, size_t s) { return c.first < s; });
    if (it != cells.end() && it->first == symbol) cells.erase(it);
}

void SimplexSolver::Row::reverseSign() {
    constant = -constant;
    for (auto& c : cells) c.second = -c.second;
}

// Reads the row as 0 = constant + cells and rearranges it: 0 = 10 + 2x - y solved for x becomes x
// = -5 + 0.5y. The symbol must have a cell, since its coefficient is the divisor.
void SimplexSolver::Row::solveFor(size_t symbol) {
    const double k = -1.0 / coefficient(symbol);
    remove(symbol);
    constant *= k;
    for (auto& c : cells) c.second *= k;
}

// Turns a row that defines lhs into one that defines rhs: s = 6 - 2x first becomes 0 = 6 - 2x - s,
// then x = 3 - 0.5s.
void SimplexSolver::Row::solveFor(size_t lhs, size_t rhs) {
    add(lhs, -1.0);
    solveFor(rhs);
}

void SimplexSolver::Row::substitute(size_t symbol, const Row& row) {
    const double c = coefficient(symbol);
    if (c == 0) return;
    remove(symbol);
    add(row, c);
}

// --- Solver

size_t SimplexSolver::newSymbol(Kind kind) {
    symbols_.push_back({kind});
    return symbols_.size() - 1;
}

// Returns an index into variableSymbols_, not a symbol: slacks, errors and dummies draw from the
// same symbol numbering.
size_t SimplexSolver::addVariable() {
    variableSymbols_.push_back(newSymbol(Kind::External));
    return variableSymbols_.size() - 1;
}

bool SimplexSolver::isPivotable(size_t symbol) const {
    return symbols_[symbol].kind == Kind::Slack || symbols_[symbol].kind == Kind::Error;
}

SimplexSolver::Row* SimplexSolver::rowFor(size_t symbol) {
    for (auto& [s, row] : rows_) {
        if (s == symbol) return &row;
    }
    return nullptr;
}

const SimplexSolver::Row* SimplexSolver::rowFor(size_t symbol) const {
    for (const auto& [s, row] : rows_) {
        if (s == symbol) return &row;
    }
    return nullptr;
}

void SimplexSolver::eraseRow(size_t symbol) {
    rows_.erase(std::remove_if(rows_.begin(), rows_.end(),
                               [symbol](const auto& r) { return r.first == symbol; }),
                rows_.end());
}

double SimplexSolver::value(size_t variable) const {
    const Row* row = rowFor(variableSymbols_[variable]);
    // A variable without a row is not basic, or not constrained yet, and reads as 0.
    return row ? row->constant : 0;
}

bool SimplexSolver::addConstraint(const std::vector<std::pair<size_t, double>>& terms,
                                  double constant, Relation relation, double strength) {
    // The constraint reads terms + constant, related to 0; x <= 100 is passed as x with constant
    // -100.
    const bool required = strength == kRequired;
    Row row;
    row.constant = constant;
    for (const auto& [variable, coefficient] : terms) {
        if (nearZero(coefficient)) continue;
        const size_t symbol = variableSymbols_[variable];
        // A basic variable is replaced by its row, so the new row mentions only symbols that are
        // not basic.
        if (const Row* basic = rowFor(symbol))
            row.add(*basic, coefficient);
        else
            row.add(symbol, coefficient);
    }
    size_t marker = kNone, other = kNone;
    if (relation != Relation::Equal) {
        // expression <= 0 becomes expression + slack = 0; >= the other way.
        const double sign = relation == Relation::LessOrEqual ? 1.0 : -1.0;
        marker = newSymbol(Kind::Slack);
        row.add(marker, sign);
        // The error takes up what the slack cannot: in x - 100 + s - e = 0, x = 130 needs e = 30,
        // which costs 30 * strength in the objective.
        if (!required) {
            other = newSymbol(Kind::Error);
            row.add(other, -sign);
            objective_.add(other, strength);
        }
    } else if (!required) {
        // One error measures how far the expression is above zero, the other how far below, since
        // neither may be negative.
        marker = newSymbol(Kind::Error);
        other = newSymbol(Kind::Error);
        row.add(marker, -1.0);
        row.add(other, 1.0);
        objective_.add(marker, strength);
        objective_.add(other, strength);
    } else {
        // The dummy marks a required equality. optimize() does not let it enter, so it keeps the
        // value 0 and the equality holds exactly.
        marker = newSymbol(Kind::Dummy);
        row.add(marker, 1.0);
    }
    // With a constant of at least 0, solving for a slack or error with a negative coefficient
    // gives it a value that is not negative.
    if (row.constant < 0) row.reverseSign();

    size_t subject = chooseSubject(row, marker, other);
    if (subject == kNone && allDummies(row)) {
        // After x = 10, a second x = 10 leaves only dummies and constant 0 and is accepted; x = 12
        // leaves 2 and is refused.
        if (!nearZero(row.constant)) return false;  // a required contradiction
        subject = marker;
    }
    if (subject == kNone) {
        if (!addWithArtificialVariable(row)) return false;
    } else {
        row.solveFor(subject);
        substitute(subject, row);
        rows_.emplace_back(subject, std::move(row));
    }
    optimize(objective_);
    return true;
}

size_t SimplexSolver::chooseSubject(const Row& row, size_t marker, size_t other) const {
    // External symbols may take any sign, so one can become basic whatever its coefficient. Slacks
    // and errors must not go below 0, hence the sign tests that follow.
    for (const auto& [s, c] : row.cells) {
        if (symbols_[s].kind == Kind::External) return s;
    }
    if (marker != kNone && isPivotable(marker) && row.coefficient(marker) < 0) return marker;
    if (other != kNone && isPivotable(other) && row.coefficient(other) < 0) return other;
    return kNone;
}

bool SimplexSolver::allDummies(const Row& row) const {
    return std::all_of(row.cells.begin(), row.cells.end(),
                       [this](const auto& c) { return symbols_[c.first].kind == Kind::Dummy; });
}

// Used when no symbol can be solved for directly. The row is stored as the definition of a
// temporary symbol, and a copy of it is minimized; the constraint can be met only if that copy
// reaches zero.
bool SimplexSolver::addWithArtificialVariable(const Row& row) {
    const size_t art = newSymbol(Kind::Slack);
    rows_.emplace_back(art, row);
    Row artificial = row;
    // substitute() updates the copy through this pointer while optimize() pivots; without it the
    // copy's coefficients would not change and the loop would not see its progress.
    artificial_ = &artificial;
    optimize(artificial);
    artificial_ = nullptr;
    const bool success = nearZero(artificial.constant);
    if (Row* basic = rowFor(art)) {
        Row r = *basic;
        eraseRow(art);
        // A basic symbol appears in no other row, so there is nothing further to clear here.
        if (r.cells.empty()) return success;
        size_t entering = kNone;
        for (const auto& [s, c] : r.cells) {
            if (isPivotable(s)) {
                entering = s;
                break;
            }
        }
        if (entering == kNone) return false;
        r.solveFor(art, entering);
        substitute(entering, r);
        rows_.emplace_back(entering, std::move(r));
    }
    // Once out of the basis the temporary symbol may still have cells in the rows; dropping them
    // fixes it at 0.
    for (auto& [s, r] : rows_) r.remove(art);
    objective_.remove(art);
    return success;
}

// Keeps a basic symbol out of the right-hand sides of the rows and objectives. Callers add the
// symbol's own row afterwards.
void SimplexSolver::substitute(size_t symbol, const Row& row) {
    for (auto& [s, r] : rows_) r.substitute(symbol, row);
    objective_.substitute(symbol, row);
    if (artificial_) artificial_->substitute(symbol, row);
}

// The objective must be objective_ or the row artificial_ points to, because substitute() updates
// just those two.
bool SimplexSolver::optimize(Row& objective) {
    for (int guard = 0; guard < 100000; ++guard) {
        size_t entering = kNone;
        // Raising a symbol with a negative coefficient from 0 lowers the objective. The first one
        // found is the lowest numbered, as cells are sorted.
        for (const auto& [s, c] : objective.cells) {
            if (symbols_[s].kind != Kind::Dummy && c < 0) {
                entering = s;
                break;
            }
        }
        if (entering == kNone) return true;
        size_t leaving = kNone;
        double ratio = std::numeric_limits<double>::max();
        for (const auto& [s, r] : rows_) {
            // External symbols may go negative, so their rows set no limit on the entering symbol.
            if (symbols_[s].kind == Kind::External) continue;
            const double c = r.coefficient(entering);
            if (c < 0) {
                const double t = -r.constant / c;
                // The tightest row must leave, or its symbol would drop below 0: rows 6 - 2x and 4
                // - x allow x up to 3 and 4, so the first leaves.
                if (t < ratio) {
                    ratio = t;
                    leaving = s;
                }
            }
        }
        if (leaving == kNone) return false;  // unbounded: cannot happen with error terms >= 0
        // A copy, because erasing the row invalidates the pointer to it.
        Row r = *rowFor(leaving);
        eraseRow(leaving);
        r.solveFor(leaving, entering);
        substitute(entering, r);
        rows_.emplace_back(entering, std::move(r));
    }
    return false;
}

}  // namespace detail

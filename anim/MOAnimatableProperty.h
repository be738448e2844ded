#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "anim/MOPropertyBlocks.h"
#include "platform/graphics/CGGeometry.h"

class MOMutableAnimatableProperty;

// A named attribute of an object that animations can drive: how to read its current value
// into components, how to write components back, and the smallest change of a component
// that still matters (the threshold, by which animations decide that a value has come to
// rest).
//
// The engine knows 50 properties of layers, shape layers, views, layout constraints, scroll
// views, navigation bars and labels by name ("scaleXY", "opacity", "view.frame", ...;
// MOAnimatableProperty.cpp lists them). propertyWithName() hands out one shared object per
// built-in name; with an initializer, a name the engine does not know makes a new property
// that the caller fills in.
//
// Values travel as components in device units: numbers as one, points and sizes as two,
// rectangles and edge insets as four, colours as red, green, blue, alpha. A read block
// fills the first components of the span it is given, a write block applies the first
// components of its span; the span holds at least 4 values and at least as many as the
// animation's value, so a block may rely on 4 and should check size() for more. A block
// given an object of another class than its property's does nothing.
//
// A property never changes once handed out, except a MOMutableAnimatableProperty that the
// caller keeps; copy() gives an immutable one.
// Thread: main thread, as the rest of the engine (the table of built-in names is made on
// first use and the cache of handed-out properties has no lock).
class MOAnimatableProperty : public std::enable_shared_from_this<MOAnimatableProperty> {
public:
    using ReadBlock = MOPropertyReadBlock;
    using WriteBlock = MOPropertyWriteBlock;
    using Initializer = std::function<void(MOMutableAnimatableProperty& property)>;

    virtual ~MOAnimatableProperty() = default;

    // The built-in property of that name, or nullptr.
    static std::shared_ptr<MOAnimatableProperty> propertyWithName(std::string_view name);
    // The built-in property of that name (the initializer is not called); else, with an
    // initializer, a new immutable property of that name that the initializer filled in,
    // starting from threshold 1.0 and no blocks; else nullptr. Built-in properties are
    // handed out once and kept; properties made by an initializer are new on every call.
    static std::shared_ptr<MOAnimatableProperty> propertyWithName(std::string_view name,
                                                                  const Initializer& initializer);

    virtual const std::string& name() const = 0;
    // Empty blocks mean the property cannot be read, or written.
    virtual const ReadBlock& readBlock() const = 0;
    virtual const WriteBlock& writeBlock() const = 0;
    virtual CGFloat threshold() const = 0;

    // An immutable property with the same name, blocks and threshold: the property itself
    // unless it is mutable.
    virtual std::shared_ptr<MOAnimatableProperty> copy() const;
    // A new mutable property with the same name, blocks and threshold.
    std::shared_ptr<MOMutableAnimatableProperty> mutableCopy() const;

    // "<class: address> name:<name> threshold:<threshold, %f>".
    std::string description() const;

protected:
    MOAnimatableProperty() = default;
    virtual const char* className() const = 0;
};

// A property made from a name, two blocks and a threshold, all fixed when it is made.
class MOConcreteAnimatableProperty : public MOAnimatableProperty {
public:
    MOConcreteAnimatableProperty(std::string name, ReadBlock readBlock, WriteBlock writeBlock,
                                 CGFloat threshold);

    const std::string& name() const override { return name_; }
    const ReadBlock& readBlock() const override { return readBlock_; }
    const WriteBlock& writeBlock() const override { return writeBlock_; }
    CGFloat threshold() const override { return threshold_; }

protected:
    const char* className() const override { return "MOConcreteAnimatableProperty"; }

private:
    const std::string name_;
    const ReadBlock readBlock_;
    const WriteBlock writeBlock_;
    const CGFloat threshold_;
};

// A property whose four values the caller sets: what an initializer fills in.
class MOMutableAnimatableProperty : public MOAnimatableProperty {
public:
    MOMutableAnimatableProperty() = default;

    const std::string& name() const override { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const ReadBlock& readBlock() const override { return readBlock_; }
    void setReadBlock(ReadBlock block) { readBlock_ = std::move(block); }
    const WriteBlock& writeBlock() const override { return writeBlock_; }
    void setWriteBlock(WriteBlock block) { writeBlock_ = std::move(block); }
    CGFloat threshold() const override { return threshold_; }
    void setThreshold(CGFloat threshold) { threshold_ = threshold; }

    // A new immutable property with the current values.
    std::shared_ptr<MOAnimatableProperty> copy() const override;

protected:
    const char* className() const override { return "MOMutableAnimatableProperty"; }

private:
    std::string name_;
    ReadBlock readBlock_;
    WriteBlock writeBlock_;
    CGFloat threshold_ = 0;
};

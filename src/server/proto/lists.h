// The typed lists of the wire's objects: each holds items of one class and hands them out as that
// class. The item classes are declared where they are defined; a list is usable where its item
// class is complete.
//
// Threads: process-wide and unlocked, like XList: one session per process, one thread.
#pragma once

#include "server/proto/xlist.h"

class AbstractElement;
class ResultElementDescriptor;
class FetchData;
class FetchDataSet;
class ParameterData;

class AbstractElementList : public TypedXList<AbstractElement> {};
class ResultElementDescriptorList : public TypedXList<ResultElementDescriptor> {};
class FetchDataList : public TypedXList<FetchData> {};
class FetchDataSetList : public TypedXList<FetchDataSet> {};
class ParameterDataList : public TypedXList<ParameterData> {};

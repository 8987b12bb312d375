// The typed lists of the server's protocol objects: each holds items of one class and hands them
// out as that class. The item classes are declared where they are defined; a list is usable where
// its item class is complete.
//
// Threads: process-wide and unlocked, like XList: one session per process, one thread.
#pragma once

#include "server/proto/xlist.h"

class AbstractElement;
class ErrorData;
class Statement;
class ResultElementDescriptor;
class CursorRow;
class FetchData;
class FetchDataSet;
class ParameterData;

class AbstractElementList : public TypedXList<AbstractElement> {};
class ErrorDataList : public TypedXList<ErrorData> {};
class StatementList : public TypedXList<Statement> {};
class ResultElementDescriptorList : public TypedXList<ResultElementDescriptor> {};
class CursorRowList : public TypedXList<CursorRow> {};
class FetchDataList : public TypedXList<FetchData> {};
class FetchDataSetList : public TypedXList<FetchDataSet> {};
class ParameterDataList : public TypedXList<ParameterData> {};

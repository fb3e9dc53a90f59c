/*
 * Picks the adapter for an SDK family and frees what a handle owns.
 */
#include "qzkfactory.h"

#include "qrmwin.h"
#include "qzkwin.h"

QZKFactory::~QZKFactory()
{
    delete filePlay;
    delete adapter;
}

QZKosAdapter *QZKwinFactory::createAdapter()
{
    return new QZKWin;
}

QZKosAdapter *QRMwinFactory::createAdapter()
{
    return new QRMWin;
}

// A small object stream in mxconvert's text form: a list of named items, as the
// reference files and data models of an installation hold them.
// `make run` turns it into the scrambled file DEMO.MXF and reads that back as text.
stream scrambled 0x5A
object TMxList
  Name = 'Tables de démonstration'
  object TMxItem
    Id = 1
    Name = 'CUSTOMER.DBF'
  end
  object TMxItem
    Id = 2
    Name = 'ORDERS.DBF'
  end
  object TMxItem
    Id = 3
    Name = 'Ligne de commande n°1 : l''été à 12 €'
  end
end
